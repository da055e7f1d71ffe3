#include "lib/numerics/skyline_matrix.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/matrix.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

constexpr double kHugePivot = 1e10;

/// The elements of a row from column `from` up to, but without, column `end`.
std::span<const double> rowPart(const SkylineMatrix& matrix, int row, int from, int end) {
  return {&matrix(row, from), static_cast<std::size_t>(end - from)};
}

/// Adds a multiple of a row's elements left of the diagonal to the same places of `vector`.
void addRow(const SkylineMatrix& matrix, int row, double multiple, std::vector<double>& vector) {
  const int first = matrix.firstColumn(row);
  const double* elements = &matrix(row, first);
  for (int j = first; j < row; ++j) vector[j] += multiple * elements[j - first];
}

/// Factorises row after row; `root(row, pivot, diagonal)` gives the diagonal of the factor.
template <class Root>
void factor(SkylineMatrix& a, Root root) {
  for (int i = 0; i < a.order(); ++i) {
    const int first = a.firstColumn(i);
    for (int j = first; j < i; ++j) {
      const int from = std::max(first, a.firstColumn(j));
      a(i, j) = (a(i, j) - dot(rowPart(a, i, from, j), rowPart(a, j, from, j))) / a(j, j);
    }
    const double pivot = a(i, i) - dot(rowPart(a, i, first, i), rowPart(a, i, first, i));
    a(i, i) = root(i, pivot, a(i, i));
  }
}

/// For each column, the last row that holds it.
std::vector<int> lastRowsHolding(const SkylineMatrix& matrix) {
  std::vector<int> last(matrix.order());
  for (int row = 0; row < matrix.order(); ++row) {
    last[row] = std::max(last[row], row);
    last[matrix.firstColumn(row)] = std::max(last[matrix.firstColumn(row)], row);
  }
  for (int column = 1; column < matrix.order(); ++column) {
    last[column] = std::max(last[column], last[column - 1]);
  }
  return last;
}

}  // namespace

SkylineMatrix::SkylineMatrix(std::vector<int> firstColumns)
    : first_(std::move(firstColumns)), elements_(sizeFor(first_)) {
  std::size_t held = 0;
  for (int row = 0; row < order(); ++row) {
    held += row - first_[row] + 1;
    diagonal_.push_back(held - 1);
  }
}

std::size_t SkylineMatrix::sizeFor(std::span<const int> firstColumns) {
  std::size_t size = 0;
  for (std::size_t row = 0; row < firstColumns.size(); ++row) size += row - firstColumns[row] + 1;
  return size;
}

std::vector<double> SkylineMatrix::times(std::span<const double> vector) const {
  std::vector<double> product(order());
  for (int i = 0; i < order(); ++i) {
    product[i] = dot(rowPart(*this, i, first_[i], i + 1), vector.subspan(first_[i]));
    addRow(*this, i, vector[i], product);
  }
  return product;
}

void CHOLDC(SkylineMatrix& a) {
  factor(a, [](int, double pivot, double) { return std::sqrt(pivot > 0 ? pivot : kHugePivot); });
}

std::vector<bool> factorHoldingDependent(SkylineMatrix& a, double dependence) {
  const std::vector<int> lastRows = lastRowsHolding(a);
  std::vector<bool> held(a.order());
  factor(a, [&](int i, double pivot, double diagonal) {
    if (pivot > dependence * diagonal) return std::sqrt(pivot);
    held[i] = true;
    // The later rows have not been touched yet, so this takes the unknown out of the equations.
    for (int j = a.firstColumn(i); j < i; ++j) a(i, j) = 0;
    for (int k = i + 1; k <= lastRows[i]; ++k) {
      if (a.firstColumn(k) <= i) a(k, i) = 0;
    }
    return diagonal > 0 ? std::sqrt(diagonal) : 1.0;
  });
  return held;
}

std::vector<double> invertWithinRows(SkylineMatrix& a) {
  // With A = L Lt, Lt times the inverse Z is the inverse of L, whose upper part is its diagonal
  // 1/L(i,i). Read from the last row up, that gives each column of Z from the later ones, and
  // needs only the places where L has rows that reach the column.
  const std::vector<int> lastRows = lastRowsHolding(a);
  const auto z = [&a](int one, int other) { return a(std::max(one, other), std::min(one, other)); };
  std::vector<int> reaching;
  std::vector<double> factorColumn;
  for (int i = a.order() - 1; i >= 0; --i) {
    reaching.clear();
    factorColumn.clear();
    for (int k = i + 1; k <= lastRows[i]; ++k) {
      if (a.firstColumn(k) > i) continue;
      reaching.push_back(k);
      factorColumn.push_back(a(k, i));
    }
    const double root = a(i, i);
    double diagonalSum = 0;
    for (int n = 0; n < countOf(reaching); ++n) {
      double sum = 0;
      for (int m = 0; m < countOf(reaching); ++m)
        sum += factorColumn[m] * z(reaching[m], reaching[n]);
      a(reaching[n], i) = -sum / root;
      diagonalSum += factorColumn[n] * a(reaching[n], i);
    }
    a(i, i) = (1 / root - diagonalSum) / root;
  }
  std::vector<double> diagonal(a.order());
  for (int i = 0; i < a.order(); ++i) diagonal[i] = a(i, i);
  return diagonal;
}

std::vector<double> SOLVE(const SkylineMatrix& factor, std::vector<double> x) {
  for (int i = 0; i < factor.order(); ++i) {
    const int first = factor.firstColumn(i);
    x[i] = (x[i] - dot(rowPart(factor, i, first, i), std::span(x).subspan(first))) / factor(i, i);
  }
  // By rows of the factor, not by its columns, so that only stored elements are visited.
  for (int i = factor.order() - 1; i >= 0; --i) {
    x[i] /= factor(i, i);
    addRow(factor, i, -x[i], x);
  }
  return x;
}

}  // namespace talvex
