#pragma once

#include <span>
#include <vector>

#include "lib/lsq/parameter_names.h"
#include "lib/lsq/variables.h"

namespace talvex {

/// The normal equations of a cycle in the basic variables; after MATINV, their inverse.
class NormalMatrix {
 public:
  int order() const;

  /// Element (i, j), in either order.
  double ELEMAT(int i, int j) const;

  double rightHandSide(int i) const;

  /// Adds one observation, given its unweighted derivatives and observed minus calculated.
  void MATTOT(std::span<const double> byBasic, double rootWeight, double difference);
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
