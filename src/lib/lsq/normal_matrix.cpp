#include "lib/lsq/normal_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/io/fields.h"

namespace talvex {
namespace {

/// Scales, backgrounds and intensities are in the user's own units, and so of any size. Every other
/// parameter is within a few powers of ten of 1.
bool hasArbitraryUnits(const ParameterCode& code) {
  using namespace family;
  switch (code.family) {
    case kPhase:
      return code.species == kPhaseScale;
    case kReflection:
      return code.genus == kIntensity;
    case kSource:
      return code.genus == kBackground ||
             (code.genus == kScaleGenus && code.species == kSourceScale);
    default:
      return false;
  }
}

/// A derivative that should vanish, by symmetry say, may be left as rounding noise. It is told by
/// a shift of 1 being too little to show in the sum of squares.
bool isZeroDiagonal(double diagonal, double weightedSquares, const ParameterCode& code) {
  if (diagonal < std::numeric_limits<double>::min()) return true;
  return !hasArbitraryUnits(code) && TESTOV(weightedSquares, diagonal);
}

/// Inverts a symmetric matrix of unit diagonal one variable at a time, by growing its Cholesky
/// factor L and summing the inverse from the rows of L^-1.
class GrowingInverse {
 public:
  explicit GrowingInverse(int order) : factor_(order, order), inverse_(order, order) {}

  /// Takes in the next variable, given its elements with all earlier ones. One that they already
  /// account for is refused, and keeps a zero row and column in the inverse.
  bool take(std::vector<double> column) {
    const int next = countOf(column);
    solveLower(column);
    const double pivot = 1 - dot(column, column);
    for (int k = 0; k < next; ++k) factor_(next, k) = column[k];

    // The combination of earlier variables that comes closest to this one. Rounding in the pivot
    // grows with the square of its length.
    solveUpper(column);
    column.push_back(-1);
    if (!(pivot > kRoundingInSums * dot(column, column))) return false;

    factor_(next, next) = std::sqrt(pivot);
    for (int i = 0; i <= next; ++i) {
      const double multiplier = column[i] / pivot;
      for (int j = i; j <= next; ++j) inverse_(i, j) += multiplier * column[j];
    }
    return true;
  }

  /// An element of the upper triangle.
  double operator()(int i, int j) const { return inverse_(i, j); }

 private:
  /// Generously, the relative error of sums over many thousands of observations.
  static constexpr double kRoundingInSums = 1e-13;

  double overDiagonal(double value, int i) const {
    return factor_(i, i) == 0 ? 0 : value / factor_(i, i);
  }

  void solveLower(std::vector<double>& v) const {
    for (int i = 0; i < countOf(v); ++i) {
      double rest = v[i];
      for (int k = 0; k < i; ++k) rest -= factor_(i, k) * v[k];
      v[i] = overDiagonal(rest, i);
    }
  }

  void solveUpper(std::vector<double>& v) const {
    for (int i = countOf(v) - 1; i >= 0; --i) {
      const double solved = v[i] = overDiagonal(v[i], i);
      for (int k = 0; k < i; ++k) v[k] -= factor_(i, k) * solved;
    }
  }

  Matrix factor_;  ///< a refused variable has a zero diagonal
  Matrix inverse_;
};

/// What brings each diagonal element to 1; 0 for a variable that no observation depends on.
std::vector<double> unitDiagonalScales(const NormalMatrix& matrix, const LsqParameterTable& table,
                                       const LsqVocabulary& vocabulary, Listing& listing) {
  const int order = matrix.order();
  const double weightedSquares = matrix.ELEMAT(order, order);
  std::vector<double> scales(order);
  for (int i = 0; i < order; ++i) {
    const ParameterCode& code = table.codeOfBasic(i);
    const double diagonal = matrix.ELEMAT(i, i);
    if (!std::isfinite(diagonal) || !std::isfinite(weightedSquares)) {
      stopRun("refinement has diverged: the normal equation of " + fullName(vocabulary, code) +
              " is not finite");
    }
    if (isZeroDiagonal(diagonal, weightedSquares, code)) {
      listing.both("\n WARNING ** zero diagonal element for basic variable number" +
                   field::I(i + 1, 5) + "  " + fullName(vocabulary, code));
    } else {
      scales[i] = 1 / std::sqrt(diagonal);
    }
  }
  return scales;
}

}  // namespace

NormalMatrix::NormalMatrix(int order)
    : order_(order), sums_(order + 1, order + 1), batch_(order + 1) {}

double NormalMatrix::ELEMAT(int i, int j) const {
  double element = sums_(std::min(i, j), std::max(i, j));
  for (int k = 0; k < gathered_; ++k) element += batch_[i].values[k] * batch_[j].values[k];
  return element;
}

void NormalMatrix::MATTOT(std::span<const double> byBasic, double rootWeight, double difference) {
  const int slot = gathered_;
  Column* column = batch_.data();
#pragma GCC unroll 4
  for (const double derivative : byBasic.first(order_)) {
    column++->values[slot] = rootWeight * derivative;
  }
  column->values[slot] = rootWeight * difference;
  if (++gathered_ == kBatchSize) addBatch();
}

void NormalMatrix::MATTOS(std::span<const double> byBasic, double rootWeight, double difference) {
  liveColumns_.clear();
  for (int i = 0; i < order_; ++i) {
    if (byBasic[i] != 0) liveColumns_.push_back(i);
  }
  const double weight = square(rootWeight);
  for (auto i = liveColumns_.begin(); i != liveColumns_.end(); ++i) {
    const double weighted = weight * byBasic[*i];
    for (auto j = i; j != liveColumns_.end(); ++j) sums_(*i, *j) += weighted * byBasic[*j];
    sums_(*i, order_) += weighted * difference;
  }
  sums_(order_, order_) += weight * square(difference);
}

namespace {

using Pair [[gnu::vector_size(2 * sizeof(double)), gnu::may_alias]] = double;

/// The products of one column with several others, each summed exactly as the others are.
template <int kValues, int kColumns>
void dots(const double* leftValues, const std::array<const double*, kColumns>& rightValues,
          std::array<double, kColumns>& results) {
  // This is where a refinement spends its time, so the two-wide arithmetic is spelled out. Two
  // running sums for each product keep the processor from waiting for each addition, and each
  // pair of the left column is loaded once for all the products.
  constexpr int kPairs = kValues / 2;
  const Pair* left = reinterpret_cast<const Pair*>(leftValues);
  // Arrays of their own: as an argument of a template, the type would lose its may_alias.
  const Pair* right[kColumns];
  Pair even[kColumns];
  Pair odd[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    right[c] = reinterpret_cast<const Pair*>(rightValues[c]);
    even[c] = left[0] * right[c][0];
    odd[c] = left[1] * right[c][1];
  }
#pragma GCC unroll 16
  for (int k = 2; k < kPairs; k += 2) {
    const Pair first = left[k];
    const Pair second = left[k + 1];
    for (int c = 0; c < kColumns; ++c) {
      even[c] += first * right[c][k];
      odd[c] += second * right[c][k + 1];
    }
  }
  for (int c = 0; c < kColumns; ++c) {
    const Pair sum = even[c] + odd[c];
    results[c] = sum[0] + sum[1];
  }
}

}  // namespace

void NormalMatrix::addBatch() {
  static constexpr Column kZeros{};
  liveColumns_.clear();
  for (int i = 0; i <= order_; ++i) {
    auto& values = batch_[i].values;
    std::fill(values.begin() + gathered_, values.end(), 0.0);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): a -0 only costs a needless product
    if (std::memcmp(values.data(), kZeros.values.data(), sizeof values) != 0) {
      liveColumns_.push_back(i);
    }
  }
  constexpr int kBlock = 4;
  for (auto i = liveColumns_.begin(); i != liveColumns_.end(); ++i) {
    const double* left = batch_[*i].values.data();
    double* row = &sums_(*i, 0);
    auto j = i;
    for (; liveColumns_.end() - j >= kBlock; j += kBlock) {
      std::array<const double*, kBlock> right;
      for (int c = 0; c < kBlock; ++c) right[c] = batch_[j[c]].values.data();
      std::array<double, kBlock> products;
      dots<kBatchSize, kBlock>(left, right, products);
      for (int c = 0; c < kBlock; ++c) row[j[c]] += products[c];
    }
    for (; j != liveColumns_.end(); ++j) {
      std::array<double, 1> product;
      dots<kBatchSize, 1>(left, {batch_[*j].values.data()}, product);
      row[*j] += product[0];
    }
  }
  gathered_ = 0;
}

NormalMatrix MATSET(int basicCount) {
  if (basicCount > kMaxBasicVariables) {
    // The message counts the words of a packed triangle with one spare row.
    constexpr int MATSZ = 12575;
    stopRun("MATSZ given as" + field::I(MATSZ, 6) + " and needs to be  at least" +
            field::I((basicCount + 2LL) * (basicCount + 1) / 2, 6) + " for" +
            field::I(basicCount, 5) + " basic variables");
  }
  return NormalMatrix(basicCount);
}

void MATINV(NormalMatrix& matrix, const LsqParameterTable& table, const LsqVocabulary& vocabulary,
            Listing& listing) {
  matrix.addBatch();
  const int order = matrix.order();
  Matrix& sums = matrix.sums_;
  const std::vector<double> scales = unitDiagonalScales(matrix, table, vocabulary, listing);

  GrowingInverse inverse(order);
  for (int j = 0; j < order; ++j) {
    std::vector<double> column(j);
    for (int i = 0; i < j; ++i) column[i] = sums(i, j) * scales[i] * scales[j];
    if (!inverse.take(std::move(column))) {
      listing.both("\n WARNING ** Ill conditioning for basic variable number" + field::I(j + 1, 4) +
                   " " + fullName(vocabulary, table.codeOfBasic(j)) + " it was fudged");
    }
  }

  for (int i = 0; i < order; ++i) {
    for (int j = i; j < order; ++j) sums(i, j) = inverse(i, j) * scales[i] * scales[j];
    if (scales[i] == 0) {
      sums(i, i) = 1;
      sums(i, order) = 0;
    }
  }
}

LsqSolution MATSHF(const NormalMatrix& inverse, double chiSquared, const LsqParameterTable& table,
                   const LsqVocabulary& vocabulary) {
  LsqSolution solution{{}, {}, chiSquared};
  for (int i = 0; i < inverse.order(); ++i) {
    const double variance = inverse.ELEMAT(i, i);
    if (!(variance >= 0)) {
      stopRun("ill-conditioning starts at basic variable number" + field::I(i + 1, 5) + "  " +
              PARNAM(vocabulary, table.codeOfBasic(i)).joined());
    }
    double shift = 0;
    for (int j = 0; j < inverse.order(); ++j) {
      shift += inverse.ELEMAT(i, j) * inverse.rightHandSide(j);
    }
    solution.shifts.push_back(shift);
    solution.esds.push_back(std::sqrt(chiSquared * variance));
  }
  return solution;
}

}  // namespace talvex
