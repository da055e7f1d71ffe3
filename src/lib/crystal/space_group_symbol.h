#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/cards/card_store.h"
#include "lib/numerics/vector3.h"

namespace talvex {

inline constexpr int kSymbolLength = 16;

/// The symbol that a GRUP card gives from `column` to its end, with one blank between its parts,
/// or the one that its number stands for.
std::string SPGNAM(const Card& card, int column, Listing& listing);

/// The short symbol of group `number` (1 to 230) in its standard setting, as the table writes it.
std::string_view conventionalSymbol(int number);

/// The S cards of the group with this short Hermann-Mauguin symbol, at its conventional origin.
std::vector<std::string> SPACE(std::string_view symbol, Listing& listing);

/// The trigonal groups count as hexagonal.
enum class CrystalFamily {
  kTriclinic,
  kMonoclinic,
  kOrthorhombic,
  kTetragonal,
  kHexagonal,
  kCubic
};

/// Does `c` stand for a mirror or a glide plane?
constexpr bool isPlaneLetter(char c) {
  return std::string_view("ABCMND").find(c) != std::string_view::npos;
}

/// The part of a symbol that describes one direction, such as "42/N", filled up with '0'.
struct SymbolPosition {
  static constexpr int kLength = 4;

  std::string text = std::string(kLength, '0');

  char first() const { return text[0]; }
  bool empty() const { return first() == '0'; }
  bool isPlane() const { return first() >= 'A' && first() <= 'Z'; }
  bool isTwofoldScrew() const { return text.starts_with("21"); }
};

/// A symbol taken apart.
struct SpaceGroupSymbol {
  char lattice = 'P';
  std::array<SymbolPosition, 3> positions;
  CrystalFamily family = CrystalFamily::kMonoclinic;
  bool minus = false;  ///< the principal axis is an inversion axis
  bool slash = false;  ///< a plane lies across it
  int axisOrder = 0;   ///< of the first position; 0 for a plane
  int subscript = 0;   ///< of a screw axis there
};

/// A symbol as a setting of the group that the rules read: a monoclinic or orthorhombic symbol
/// with a position for each axis is brought to the standard axes, and any other stays as it is.
struct SymbolSetting {
  std::string standard;  ///< such as "C M C A" for "B M A B", or "P 21/C" for "P 1 1 21/A"
  std::string name;      ///< "abc", "ba-c", "cab", "-cba", "bca" or "a-cb"
  Mat3 axes;             ///< its columns are the new axes in the standard ones
  char lattice = 'P';    ///< the letter of the symbol as given
  bool known = true;     ///< false when the symbol is neither a setting nor one with another letter
  /// The symbol is a primitive setting, such as "P 1 21/N 1" for "C 1 21/N 1", whose operators
  /// are to keep the centring of `lattice`, which is added to them.
  bool centringAdded = false;
};

/// The words of a symbol: its lattice letter, then its parts.
std::vector<std::string> partsOf(std::string_view symbol);

/// The words of a symbol with one blank between each two.
std::string joined(const std::vector<std::string>& parts);

/// The setting of the tables that a symbol names: its own, or else that of the symbol with the
/// lattice letter P.
SymbolSetting settingOf(std::string_view symbol);

/// Stops the run on a symbol that names no setting, and asks for the generators. The reason, if
/// any, follows the symbol.
[[noreturn]] void stopOnUnknownSetting(std::string_view symbol, std::string_view reason = "");

/// Stops the run on a text that is no symbol, with the reason: a lattice letter that is none, a
/// misplaced minus, an e glide, parts without blanks between them, or words after the symbol.
void checkSymbolText(std::string_view text, Listing& listing);

/// Takes a symbol apart. One that cannot be read stops the run.
SpaceGroupSymbol parseSymbol(std::string_view text, Listing& listing);

/// Translations that come from a symbol are whole numbers of this fraction of a cell edge.
inline constexpr int kTranslationUnits = 24;

/// A generator, by its rows in the tables of rotations and of translations (both from 1, as the
/// diagnostic listing shows them).
struct SymbolGenerator {
  int rotation = 0;
  int translation = 1;
  Vec3 extra;  ///< a further translation, which a screw axis needs
};

/// Up to three operators that generate the group, about no particular origin.
std::vector<SymbolGenerator> generatorsOf(const SpaceGroupSymbol& symbol);

/// The row (from 1) of the table of shifts that leads to the conventional origin.
int originShiftOf(const SpaceGroupSymbol& symbol);

}  // namespace talvex
