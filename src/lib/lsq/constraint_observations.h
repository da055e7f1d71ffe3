#pragma once

#include <span>

#include "lib/lsq/constraint_geometry.h"
#include "lib/lsq/normal_matrix.h"

namespace talvex {

/// Makes an observation of each geometric slack constraint. One serves all the phases of a run.
class GEOMLS {
 public:
  GEOMLS(const SlackOptions& options, const LsqParameterTable& variables, Listing& listing)
      : options_(options), variables_(variables), listing_(listing) {}

  /// Adds the constraints of a phase to `matrix`, which a cycle that only calculates is without,
  /// and leaves their sums in `slack`. With `listed` each one gets a line on the listing.
  void add(const GeometryConstraintLists& lists, const Crystal& crystal, bool listed,
           NormalMatrix* matrix, SlackConstraintCounts& slack);

 private:
  double rootWeight(const GeometricConstraint& constraint) const;
  void listHeading(GeometricConstraint::Type type);

  const SlackOptions& options_;
  const LsqParameterTable& variables_;
  Listing& listing_;
  bool headingListed_ = false;  ///< later headings leave out the columns that every type has
};

}  // namespace talvex
