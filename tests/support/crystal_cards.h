#pragma once

#include <string>

#include "lib/crystal/crystal.h"
#include "support/card_text.h"

namespace talvex {

/// A crystal read from its S, C, A, F and T cards, with what was listed meanwhile.
struct CrystalFromCards {
  explicit CrystalFromCards(const std::string& lines, int sourceCount = 1)
      : cards(sectionOf(lines)) {
    crystal.symmetry = SYMOP(cards, console.listing);
    crystal.cell = RECIP(cards, crystal.symmetry, console.listing);
    ATOPOS(crystal, cards, console.listing);
    PSTFOR(crystal, cards, {.sourceCount = sourceCount}, false, console.listing);
    SETANI(crystal, cards, console.listing);
  }

  int errors() const { return console.listing.inputErrors; }

  /// The cards of these letters as a new crystal data file would have them.
  std::string newCards(std::string_view letters = "SCAFT") const {
    std::string text;
    for (const char letter : letters) {
      for (const Card& card : cards.group(letter)) {
        if (letter == 'F') {
          for (const std::string& line : newFactorCards(crystal, card)) text += line + "\n";
        } else {
          text += (letter == 'C' ? CELNEW(crystal.cell, card) : F2NEW(crystal, card)) + "\n";
        }
      }
    }
    return text;
  }

  ScriptedConsole console;
  CardSection cards;
  Crystal crystal;
};

/// Every image of `position` in the cell, by brute force.
inline std::vector<Vec3> imagesInCell(const SymmetryOperators& group, const Vec3& position) {
  std::vector<Vec3> images;
  for (const SymmetryOperator& op : group.operators) {
    for (const double sign : {1, group.centric ? -1 : 1}) {
      for (const Vec3& centring : group.centring) {
        const Vec3 image = sign * (op.rotation * position + op.translation) + centring;
        bool known = false;
        for (const Vec3& other : images) {
          Vec3 apart = image - other;
          for (double& component : apart) component -= std::round(component);
          known = known || GMSAME(apart, Vec3(), 1e-5);
        }
        if (!known) images.push_back(image);
      }
    }
  }
  return images;
}

}  // namespace talvex
