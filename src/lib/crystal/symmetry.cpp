/*
 * Works on a space group whose operators, centring and multiplication table are already filled in.
 * Lattice tests decide whether a vector or reflection fits the centred lattice, and the position
 * lists use such tests to merge equivalents. Subgroups are handled as indices into the table,
 * where 0 is the identity: GENELM thins a site's members to generators, and RELPOS turns a site's
 * generators into relations among x, y and z.
 */
#include "lib/crystal/symmetry.h"

#include <algorithm>
#include <string>

#include "lib/cards/lists.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

constexpr double kLatticeTolerance = 1e-4;

// The whole list is searched before the limit is checked, so a known position is still found in a
// full list. With a limit of 4, the fifth distinct position throws and the list stays as it was.
template <class IsTranslation>
int findOrAppend(std::vector<Vec3>& list, const Vec3& position, int limit,
                 IsTranslation isTranslation) {
  for (int i = 0; i < countOf(list); ++i) {
    if (isTranslation(position - list[i])) return i;
  }
  if (countOf(list) >= limit) {
    std::string message = " ERROR ** more than" + field::I(limit, 3) +
                          " equivalent positions found in EQPOS - list so far is:";
    for (const Vec3& entry : list) message += "\n " + field::eachF(entry, 12, 4);
    throw RunStopped(message);
  }
  list.push_back(FRAC3(position));
  return countOf(list) - 1;
}

/// One member for each axis, those of highest order first.
std::vector<SignedOperator> withoutPowers(const SymmetryOperators& group,
                                          std::span<const SignedOperator> members) {
  const auto orderOf = [&](const SignedOperator& op) { return group.operators[op.index].order; };
  std::vector<SignedOperator> axes(members.begin(), members.end());
  std::ranges::sort(axes, {}, &SignedOperator::index);
  std::vector<bool> dropped(group.keptCount());
  dropped[0] = true;
  // An axis of order 4 drops its square and cube. Erasing waits until the loop ends, because a
  // two-fold met first may prove to be the square of a four-fold with a higher index.
  for (const SignedOperator& op : axes) {
    if (dropped[op.index]) continue;
    for (int exponent = 2, power = op.index; exponent < orderOf(op); ++exponent) {
      power = group.product[op.index][power];
      dropped[power] = true;
    }
  }
  std::erase_if(axes, [&](const SignedOperator& op) { return dropped[op.index]; });
  std::stable_sort(axes.begin(), axes.end(),
                   [&](const auto& a, const auto& b) { return orderOf(a) > orderOf(b); });
  return axes;
}

}  // namespace

bool LATVEC(const SymmetryOperators& group, const Vec3& v) {
  return std::ranges::any_of(group.centring,
                             [&](const Vec3& c) { return isWhole(v - c, kLatticeTolerance); });
}

bool LATABS(const SymmetryOperators& group, const Vec3& h) {
  if (!isWhole(h, kLatticeTolerance)) return true;
  // The zero vector at index 0 can forbid nothing. With (1/2, 1/2, 0), reflection 1 0 0 gives 0.5
  // and is absent, while 1 1 0 gives 1 and passes.
  for (int c = 1; c < countOf(group.centring); ++c) {
    if (!isWhole(SCALPR(h, group.centring[c]), kLatticeTolerance)) return true;
  }
  return false;
}

int EQPOS(std::vector<Vec3>& list, const Vec3& position, int limit) {
  return findOrAppend(list, position, limit, [](const Vec3& v) { return isWhole(v, 0.0005); });
}

int EQPPOS(const SymmetryOperators& group, std::vector<Vec3>& list, const Vec3& position,
           int limit) {
  return findOrAppend(list, position, limit, [&](const Vec3& v) { return LATVEC(group, v); });
}

std::vector<int> generatedBy(const std::vector<std::vector<int>>& product,
                             std::span<const int> generators) {
  std::vector<int> members = {0};
  const auto add = [&](int op) {
    if (!NFIND(op, members)) members.push_back(op);
  };
  std::size_t taken = 1;
  for (const int generator : generators) {
    // Members before `taken` have already been multiplied with one another, so a further generator
    // adds only the products that involve new members. Both orders are formed because operators
    // need not commute.
    for (add(generator); taken < members.size(); ++taken) {
      for (std::size_t earlier = 1; earlier <= taken; ++earlier) {
        add(product[members[earlier]][members[taken]]);
        add(product[members[taken]][members[earlier]]);
      }
    }
  }
  return members;
}

std::vector<SignedOperator> GENELM(const SymmetryOperators& group,
                                   std::span<const SignedOperator> members) {
  std::vector<SignedOperator> generators;
  std::vector<int> indices;
  for (SignedOperator op : withoutPowers(group, members)) {
    if (NFIND(op.index, generatedBy(group.product, indices))) continue;
    if (generators.size() == 1) {
      // A second axis of the same order is replaced by the step from the first to it.
      const SymmetryOperator& first = group.operators[indices[0]];
      if (first.order == group.operators[op.index].order) {
        // The subgroup is unchanged, since the first generator times this step gives the second
        // axis back. The step carries the inversion when exactly one of the two does.
        op = {group.product[first.inverse][op.index], op.inverted != generators[0].inverted};
      }
    }
    generators.push_back(op);
    indices.push_back(op.index);
  }
  return generators;
}

RelationChains RELPOS(const SymmetryOperators& group, const SiteSymmetry& site) {
  RelationChains chains(3);
  if (site.onCentre) RELSM3(chains, -Mat3::identity());
  for (const SignedOperator& generator : site.generators) {
    const Mat3& rotation = group.operators[generator.index].rotation;
    // Only rotation parts enter the relations. An inverted two-fold diag(-1, -1, 1) goes in as the
    // mirror diag(1, 1, -1).
    RELSM3(chains, generator.inverted ? -rotation : rotation);
  }
  return chains;
}

}  // namespace talvex
