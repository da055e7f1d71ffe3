#pragma once

#include <span>
#include <vector>

#include "lib/cards/card_store.h"
#include "lib/crystal/relation_chains.h"
#include "lib/numerics/real.h"
#include "lib/numerics/vector3.h"

namespace talvex {

/// A centric group keeps only the half of its operators without the inversion.
inline constexpr int kMaxKeptOperators = 24;

/// x' = rotation x + translation.
struct SymmetryOperator {
  Mat3 rotation = Mat3::identity();
  Vec3 translation;
  int order = 1;          ///< of the rotation part
  bool improper = false;  ///< the determinant is -1
  bool isPower = false;   ///< of an operator of higher order about the same axis
  int inverse = 0;        ///< index of the inverse operator
};

/// An operator, alone or followed by the inversion. Users write index + 1, negated if inverted.
struct SignedOperator {
  int index = 0;
  bool inverted = false;

  int number() const { return inverted ? -(index + 1) : index + 1; }

  friend bool operator==(const SignedOperator&, const SignedOperator&) = default;
};

/// The space group of a phase.
struct SymmetryOperators {
  /// The identity first. A centric group keeps only the half without the inversion.
  std::vector<SymmetryOperator> operators;
  std::vector<Vec3> centring;             ///< lattice translations, (0, 0, 0) first
  bool centric = false;                   ///< the inversion through the origin belongs to the group
  bool friedel = false;                   ///< hkl is equivalent to -h-k-l
  std::vector<std::vector<int>> product;  ///< [a][b] is the index of operator a times operator b
  std::vector<int> generators;
  RelationChains cellRelations{6};  ///< among the reciprocal products A* to F*

  int keptCount() const { return countOf(operators); }
  /// The order of the group, not counting lattice centring.
  int fullCount() const { return centric ? 2 * keptCount() : keptCount(); }
};

/// Builds the space group from the S cards; P1 when there are none.
SymmetryOperators SYMOP(const CardSection& cards, Listing& listing);

/// Lists the operators.
namespace OPSYM {
void listPositions(const SymmetryOperators& group, Listing& listing);
void listReflections(const SymmetryOperators& group, Listing& listing);
}  // namespace OPSYM

/// The rotation part of an operator, applied in each of the four ways.
namespace ROTSYM {
/// R x: a position or a direct-lattice vector.
inline Vec3 position(const SymmetryOperators& group, int op, const Vec3& x) {
  return group.operators[op].rotation * x;
}
inline Vec3 inversePosition(const SymmetryOperators& group, int op, const Vec3& x) {
  return position(group, group.operators[op].inverse, x);
}
/// h R: the indices that the operator's image of an atom sees.
inline Vec3 inverseReflection(const SymmetryOperators& group, int op, const Vec3& h) {
  return h * group.operators[op].rotation;
}
/// The operator's equivalent of reflection h.
inline Vec3 reflection(const SymmetryOperators& group, int op, const Vec3& h) {
  return inverseReflection(group, group.operators[op].inverse, h);
}
}  // namespace ROTSYM

/// Is `v` a translation of the centred lattice?
bool LATVEC(const SymmetryOperators& group, const Vec3& v);

/// Is reflection `h` off the reciprocal lattice, or absent by the centring?
bool LATABS(const SymmetryOperators& group, const Vec3& h);

/// The index of `position` in `list`, ignoring whole cell translations. A new one is appended; more
/// than `limit` stop the run.
int EQPOS(std::vector<Vec3>& list, const Vec3& position, int limit);

/// The same, ignoring the centring translations too.
int EQPPOS(const SymmetryOperators& group, std::vector<Vec3>& list, const Vec3& position,
           int limit);

/// The subgroup that `generators` make, as indices into a multiplication table. The members come
/// in the order in which the generators reach them, which is how operators are numbered.
std::vector<int> generatedBy(const std::vector<std::vector<int>>& product,
                             std::span<const int> generators);

/// The operators that leave a site in place.
struct SiteSymmetry {
  int order = 1;                           ///< how many of the kept operators do
  bool onCentre = false;                   ///< the site is a centre of symmetry
  std::vector<SignedOperator> generators;  ///< none, one or two; see GENELM
};

/// Generators of the subgroup with these members (the identity need not be listed). There are at
/// most two, unless the members include a centre of symmetry that lies off the origin.
std::vector<SignedOperator> GENELM(const SymmetryOperators& group,
                                   std::span<const SignedOperator> members);

/// The relations among x, y and z on a site.
RelationChains RELPOS(const SymmetryOperators& group, const SiteSymmetry& site);

}  // namespace talvex
