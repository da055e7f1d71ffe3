#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lib/crystal/symmetry.h"

namespace talvex {

/// The whole space group, in the order in which the S cards and their products gave it.
struct ClosedGroup {
  std::vector<SymmetryOperator> operators = {SymmetryOperator()};
  std::vector<Vec3> centring = {Vec3()};
  std::vector<std::vector<int>> product;  ///< [a][b] is the index of operator a times operator b
};

/// Reads the operator of an S card such as "S -X,1/2+Y,-Z". A faulty card is a counted error.
std::optional<SymmetryOperator> INPUTS(std::string_view card, Listing& listing);

/// The index of the operator with this rotation, appended when new. A known rotation with another
/// translation reveals a centring vector.
int EQOP(ClosedGroup& group, const Mat3& rotation, const Vec3& translation, Listing& listing);

}  // namespace talvex
