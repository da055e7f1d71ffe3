#include "lib/numerics/skyline_matrix.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/matrix.h"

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
  for (int i = 0; i < a.order(); ++i) {
    const int first = a.firstColumn(i);
    for (int j = first; j < i; ++j) {
      const int from = std::max(first, a.firstColumn(j));
      a(i, j) = (a(i, j) - dot(rowPart(a, i, from, j), rowPart(a, j, from, j))) / a(j, j);
    }
    const double pivot = a(i, i) - dot(rowPart(a, i, first, i), rowPart(a, i, first, i));
    a(i, i) = std::sqrt(pivot > 0 ? pivot : kHugePivot);
  }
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
