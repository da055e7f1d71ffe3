// The settings of the monoclinic and orthorhombic groups: one group seen along other axes. The
// symbol of a setting is the standard symbol with its positions and the letters of its axes
// exchanged, and its operators are those of the standard setting, about the same origin, written
// in the new axes. The rules of the symbols put the origin right only in the standard setting, so
// a setting is read by way of it. A symbol of the other families must be one of the table.
//
// The rules make some group of any text, often another one than the symbol names, so a symbol with
// another lattice letter is read only as the primitive setting with the same parts, to which the
// centring is added: that is a group, about the same origin, when each operator keeps the centring.

#include <algorithm>
#include <sstream>
#include <utility>

#include "lib/crystal/space_group_symbol.h"
#include "lib/io/characters.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

constexpr int kFirstOrthorhombic = 16;
constexpr int kLastOrthorhombic = 74;
constexpr int kGroups = 230;

/// The settings of International Tables, in their order: the standard axes that become the new
/// a, b and c, a minus reversing one.
constexpr std::array<std::string_view, 6> kSettings = {"abc", "ba-c", "cab", "-cba", "bca", "a-cb"};

/// New axis i is standard axis `standard[i]`, reversed when `sign[i]` is -1.
struct Axes {
  std::array<int, 3> standard = {0, 1, 2};
  std::array<int, 3> sign = {1, 1, 1};
};

Axes axesOf(std::string_view name) {
  Axes axes;
  int sign = 1, axis = 0;
  for (const char c : name) {
    if (c == '-') {
      sign = -1;
      continue;
    }
    axes.standard[axis] = c - 'a';
    axes.sign[axis++] = std::exchange(sign, 1);
  }
  return axes;
}

/// A lattice or glide letter of a new axis, as the letter of the standard axis that it is.
char inStandardAxes(char letter, const Axes& axes) {
  if (letter < 'A' || letter > 'C') return letter;
  return static_cast<char>('A' + axes.standard[letter - 'A']);
}

/// Does this position name an axis along x, y or z, a plane across it, or both?
bool isAxialPosition(std::string_view part) {
  if (part == "1" || part == "2" || part == "21") return true;
  if (part.starts_with("21/")) part.remove_prefix(3);
  if (part.starts_with("2/")) part.remove_prefix(2);
  return part.size() == 1 && isPlaneLetter(part[0]);
}

/// The monoclinic settings of the tables with unique axis b: each with a primitive lattice, and
/// with A, C or I each without a screw axis whose glide and centring do not make a mirror (a with
/// C, c with A, n with I). No monoclinic group has a d glide, and a plane cannot glide along b.
bool isTabulatedMonoclinic(char lattice, std::string_view part) {
  const char plane = part.back();
  if (plane == 'B' || plane == 'D') return false;
  if (lattice == 'P') return true;
  if (std::string_view("ACI").find(lattice) == std::string_view::npos || part.starts_with("21")) {
    return false;
  }
  return !((lattice == 'C' && plane == 'A') || (lattice == 'A' && plane == 'C') ||
           (lattice == 'I' && plane == 'N'));
}

/// The symbol written in the standard axes, if that makes it a standard one: a monoclinic symbol
/// with unique axis b, in its short form, or one of the table's orthorhombic symbols.
std::optional<std::string> standardSymbol(const std::vector<std::string>& given, const Axes& axes) {
  std::vector<std::string> parts(4);
  parts[0] = std::string(1, inStandardAxes(given[0][0], axes));
  for (int axis = 0; axis < 3; ++axis) {
    std::string part = given[axis + 1];
    for (char& c : part) c = inStandardAxes(c, axes);
    parts[axes.standard[axis] + 1] = part;
  }
  // Unique axis b: the short symbol.
  if (parts[1] == "1" && parts[3] == "1" && parts[2] != "1") {
    if (!isTabulatedMonoclinic(parts[0][0], parts[2])) return std::nullopt;
    return parts[0] + " " + parts[2];
  }
  const std::string symbol = joined(parts);
  for (int number = kFirstOrthorhombic; number <= kLastOrthorhombic; ++number) {
    if (joined(partsOf(conventionalSymbol(number))) == symbol) return symbol;
  }
  return std::nullopt;
}

Mat3 matrixOf(const Axes& axes) {
  Mat3 matrix;
  for (int axis = 0; axis < 3; ++axis) matrix[axes.standard[axis]][axis] = axes.sign[axis];
  return matrix;
}

/// Is this a symbol of the table, with its lattice letter? A cubic group with a centre may have its
/// -3 written as 3, as the table does.
bool isTableSymbol(std::vector<std::string> parts) {
  if (parts.size() > 2 && parts[1].size() == 1 && parts[2] == "-3") parts[2] = "3";
  for (int number = 1; number <= kGroups; ++number) {
    if (partsOf(conventionalSymbol(number)) == parts) return true;
  }
  return false;
}

/// The setting of the tables that these parts name, if they name one.
std::optional<SymbolSetting> tableSetting(std::vector<std::string> parts) {
  const char lattice = parts[0][0];
  const SymbolSetting asGiven{joined(parts), std::string(kSettings[0]), Mat3::identity(), lattice};
  // A single position is the unique axis b of a short symbol.
  const bool shortForm = parts.size() == 2 && parts[1] != "1" && isAxialPosition(parts[1]);
  if (shortForm) parts = {parts[0], "1", parts[1], "1"};
  if (parts.size() != 4 || !std::all_of(parts.begin() + 1, parts.end(), isAxialPosition)) {
    if (isTableSymbol(parts)) return asGiven;
    return std::nullopt;
  }
  for (const std::string_view name : kSettings) {
    const Axes axes = axesOf(name);
    if (const std::optional<std::string> standard = standardSymbol(parts, axes)) {
      if (shortForm && name == kSettings[0]) return asGiven;
      return SymbolSetting{*standard, std::string(name), matrixOf(axes), lattice};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> partsOf(std::string_view symbol) {
  const std::size_t start = symbol.find_first_not_of(' ');
  if (start == symbol.npos) return {};
  std::vector<std::string> parts = {std::string(1, symbol[start])};
  std::istringstream positions{std::string(symbol.substr(start + 1))};
  for (std::string part; positions >> part;) parts.push_back(part);
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string symbol;
  for (const std::string& part : parts) symbol += (symbol.empty() ? "" : " ") + part;
  return symbol;
}

SymbolSetting settingOf(std::string_view symbol) {
  const std::vector<std::string> parts = partsOf(UPPER(withoutTrailingBlanks(symbol)));
  if (parts.empty()) return {"", std::string(kSettings[0]), Mat3::identity(), 'P', false};
  if (const std::optional<SymbolSetting> setting = tableSetting(parts)) return *setting;
  const char lattice = parts[0][0];
  std::vector<std::string> primitive = parts;
  primitive[0] = "P";
  if (std::string_view("ABCFIR").find(lattice) != std::string_view::npos) {
    if (std::optional<SymbolSetting> setting = tableSetting(primitive)) {
      setting->lattice = lattice;
      setting->centringAdded = true;
      return *setting;
    }
  }
  return {joined(parts), std::string(kSettings[0]), Mat3::identity(), lattice, false};
}

void stopOnUnknownSetting(std::string_view symbol, std::string_view reason) {
  stopRun(joined(partsOf(UPPER(symbol))) +
          " is not the symbol of a setting in International Tables" + std::string(reason) +
          ": give the generators on S cards");
}

}  // namespace talvex
