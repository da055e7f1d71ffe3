#pragma once

#include "lib/crystal/cell.h"
#include "lib/crystal/symmetry.h"

namespace talvex {

/// The symmetry of the site at `position`.
SiteSymmetry siteAt(const SymmetryOperators& group, const Vec3& position);

/// How many images the site has in the cell.
int multiplicityOf(const SymmetryOperators& group, const SiteSymmetry& site);

/// In angstroms, from `position` to the nearest of its images that is not the atom itself.
double distanceToNearestImage(const SymmetryOperators& group, const CellShape& direct,
                              const Vec3& position);

/// The point close to `position` that obeys the ties of `site` exactly.
Vec3 nearestOnSite(const SymmetryOperators& group, const SiteSymmetry& site, Vec3 position);

}  // namespace talvex
