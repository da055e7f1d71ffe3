#pragma once

#include <array>
#include <string>

#include "lib/crystal/card_faults.h"
#include "lib/numerics/vector3.h"

namespace talvex {

/// What an A card says; on an "A SD" card the numbers are esds.
struct AtomCard {
  bool givesEsds = false;
  std::string name;  ///< empty when it could not be read
  Vec3 position;
  double isotropicB = 0;
  std::string label;  ///< of the scattering factor; empty when the card leaves it to the name
  double occupancy = 0;
  CardFaults faults;

  /// The label on the card, or else the letters with which the name starts.
  std::string factorLabel() const;
};

/// Reads one A or "A SD" card.
AtomCard INPUTA(const Card& card);

/// What a T card says.
struct TemperatureCard {
  std::string name;
  int type = 0;
  std::array<double, 6> values{};
  CardFaults faults;
};

/// Reads one T card.
TemperatureCard INPUTT(const Card& card);

}  // namespace talvex
