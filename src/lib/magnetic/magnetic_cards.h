#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

enum class QWord { kSTYP, kPROP, kMSYM, kNSYM, kFORM, kMU, kSDIR, kPSI, kCHI };

/// The start of a Q card.
struct QCardHead {
  QWord word;
  std::string name;   ///< of the atom or form factor in front of the word; may be empty
  CardReader reader;  ///< stands after the word
};

/// Reads the leading words of a Q card, which must outlive the result. Reports a faulty one.
std::optional<QCardHead> INPUTQ(const Card& card, const std::vector<Atom>& atoms, Listing& listing);

namespace DOMAG {
/// Reads the Q cards, after the A cards and before the F cards, and notes the labels of the
/// magnetic form factors among the crystal's.
MagneticStructure read(Crystal& crystal, const CardSection& cards, Listing& listing);

/// Counts an error for each magnetic form factor that the F cards do not give for a source.
void checkFormFactors(const MagneticStructure& structure, const Crystal& crystal, int source,
                      Listing& listing);

/// After MAGCNC, checks and lists the magnetic atoms. Stops the run on any input error.
void checkAndList(const MagneticStructure& structure, const Crystal& crystal, Listing& listing);

/// The new form of a Q card. A Q FORM card is followed by a Q MU card for each of its atoms that
/// had none and has gained a moment.
std::vector<std::string> newCards(const MagneticStructure& structure, const Crystal& crystal,
                                  const Card& old, Listing& listing);
}  // namespace DOMAG

}  // namespace talvex
