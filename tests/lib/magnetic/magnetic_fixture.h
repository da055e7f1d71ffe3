#pragma once

#include <string>

#include "lib/magnetic/magnetic_cards.h"
#include "lib/magnetic/moment_constraints.h"
#include "support/card_text.h"
#include "support/stop_message.h"

namespace talvex {

/// A magnetic phase taken through its set-up. The form factor FM is given and falls off with angle.
struct MagneticPhase {
  explicit MagneticPhase(const std::string& lines)
      : cards(sectionOf(lines + "\nF MN 1 -0.37\nF FM 2 1 3 0\n")) {
    stop = stopMessage([this] {
      Listing& listing = console.listing;
      crystal.symmetry = SYMOP(cards, listing);
      crystal.cell = RECIP(cards, crystal.symmetry, listing);
      crystal.unit = SYMUNI(cards, crystal.symmetry, crystal.cell, listing);
      ATOPOS(crystal, cards, listing);
      magnetism = DOMAG::read(crystal, cards, listing);
      PSTFOR(crystal, cards, {}, true, listing);
      SETANI(crystal, cards, listing);
      stopOnInputErrors(listing, "in SETFCM");
      MAGCNC(magnetism, crystal, listing);
      DOMAG::checkAndList(magnetism, crystal, listing);
    });
  }

  bool accepted() const { return stop == "did not stop"; }

  /// What was listed, and why the run stopped if it did.
  std::string report() const { return console.listed() + stop; }

  ScriptedConsole console;
  CardSection cards;
  Crystal crystal;
  MagneticStructure magnetism;
  std::string stop;
};

/// A C card that suits the group with this number.
inline std::string cellCardFor(int group) {
  if (group <= 2) return "C 4.1 4.7 5.3 83 97 104\n";
  if (group <= 15) return "C 4.1 4.7 5.3 90 103 90\n";
  if (group <= 74) return "C 4.1 4.7 5.3 90 90 90\n";
  if (group <= 142) return "C 4.1 4.1 5.3 90 90 90\n";
  return group <= 194 ? "C 4.6 4.6 5.3 90 90 120\n" : "C 4.6 4.6 4.6 90 90 90\n";
}

}  // namespace talvex
