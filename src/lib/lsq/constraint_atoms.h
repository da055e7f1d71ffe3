#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/crystal/crystal.h"

namespace talvex {

/// A symmetry image of one of the atoms of a phase. It has no coordinates of its own, so it follows
/// every shift of that atom.
struct AtomImage {
  int atom = 0;
  SignedOperator op;
  int centring = 0;
  Vec3 translation;

  bool sameAs(const AtomImage& other) const {
    return atom == other.atom && op.number() == other.op.number() && centring == other.centring &&
           translation == other.translation;
  }
};

/// The fractional coordinates of an image.
Vec3 XTRANS(const Crystal& crystal, const AtomImage& image);

/// The first image of `atom` that lies at `position`, no more than two cells away.
std::optional<AtomImage> XROOT(const Crystal& crystal, int atom, const Vec3& position);

/// Reads what follows the name on an L ATOM card: an atom, and then nothing, or the coordinates of
/// its image, or operator, centring and translation. Gives nothing after an input error.
std::optional<AtomImage> RDATOM(const Crystal& crystal, CardReader& reader, Listing& listing);

/// The next number of a constraint card, if there is one. One that cannot be read is an input
/// error.
Item<double> readConstraintNumber(CardReader& reader, Listing& listing);

}  // namespace talvex
