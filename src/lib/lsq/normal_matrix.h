#pragma once

#include <array>
#include <span>
#include <vector>

#include "lib/lsq/parameter_names.h"
#include "lib/lsq/variables.h"
#include "lib/numerics/matrix.h"

namespace talvex {

inline constexpr int kMaxBasicVariables = 157;

/// The normal equations of a cycle in the basic variables; after MATINV, their inverse.
class NormalMatrix {
 public:
  explicit NormalMatrix(int order = 0);

  int order() const { return order_; }

  /// Element (i, j), in either order.
  double ELEMAT(int i, int j) const;

  double rightHandSide(int i) const { return ELEMAT(i, order_); }

  /// Adds one observation, given its unweighted derivatives and observed minus calculated.
  void MATTOT(std::span<const double> byBasic, double rootWeight, double difference);

  /// The same for an observation that depends on only a few of many variables.
  void MATTOS(std::span<const double> byBasic, double rootWeight, double difference);

 private:
  friend void MATINV(NormalMatrix& matrix, const LsqParameterTable& table,
                     const LsqVocabulary& vocabulary, Listing& listing);

  /// Observations are gathered in batches, so that each element is updated once for a whole batch
  /// and a variable that no observation of the batch depends on costs nothing.
  static constexpr int kBatchSize = 64;

  /// One variable's weighted derivatives in a batch.
  struct alignas(16) Column {
    std::array<double, kBatchSize> values{};
  };

  void addBatch();

  int order_;
  /// The upper triangle. The weighted differences count as one more variable, which makes the last
  /// column the right-hand side and its last element the weighted sum of squares.
  Matrix sums_;
  std::vector<Column> batch_;
  int gathered_ = 0;
  std::vector<int> liveColumns_;
};

/// An empty matrix. More than 157 basic variables stop the run.
NormalMatrix MATSET(int basicCount);

/// Inverts the matrix in place, warning of variables that the data do not determine.
void MATINV(NormalMatrix& matrix, const LsqParameterTable& table, const LsqVocabulary& vocabulary,
            Listing& listing);

/// The solution of a cycle, by basic variable.
struct LsqSolution {
  std::vector<double> shifts;
  std::vector<double> esds;
  double chiSquared = 1;  ///< the factor that turns the inverse matrix into covariances
};

/// Shifts and esds from the inverted matrix.
LsqSolution MATSHF(const NormalMatrix& inverse, double chiSquared, const LsqParameterTable& table,
                   const LsqVocabulary& vocabulary);

/// Lists the correlations of at least `threshold` per cent (0 the whole matrix, negative none).
void MATCOR(const NormalMatrix& inverse, int threshold, const LsqParameterTable& table,
            const LsqVocabulary& vocabulary, Listing& listing);

}  // namespace talvex
