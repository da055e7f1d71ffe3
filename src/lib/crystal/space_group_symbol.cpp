#include "lib/crystal/space_group_symbol.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "lib/crystal/group_structure.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

constexpr Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);

// clang-format off
/// The images of x, y and z; five rows to a line.
constexpr std::array<Mat3, 21> kRotations = {{
    {x, y, z},        {-x, -y, z},     {-y, x - y, z},  {-y, x, z},     {z, x, y},
    {x - y, x, z},    {-x, -y, -z},    {x, y, -z},      {y, y - x, -z}, {y, -x, -z},
    {-x, y, -z},      {y - x, -x, -z}, {x, -y, z},      {y, x, -z},     {-y, -x, z},
    {x - y, -y, -z},  {y - x, y, z},   {-x, y, z},      {y, x, z},      {x, -y, -z},
    {-y, -x, -z}}};

constexpr std::array<Vec3, 13> kTranslations = {{
    {0, 0, 0},   {12, 0, 0},  {0, 12, 0},   {0, 0, 12},  {0, 12, 12},
    {12, 0, 12}, {12, 12, 0}, {12, 12, 12}, {0, 6, 6},   {6, 0, 6},
    {6, 6, 0},   {6, 6, 6},   {18, 6, 6}}};

constexpr std::array<Vec3, 18> kOriginShifts = {{
    {6, 0, 0},   {0, 6, 0},   {0, 0, 6},    {0, 0, 4},   {0, 0, 8},
    {9, 9, 0},   {6, 6, 6},   {6, 6, 0},    {6, 18, 0},  {6, 18, 3},
    {6, 18, 6},  {6, 18, 9},  {12, 6, 9},   {0, 12, 0},  {0, 18, 0},
    {0, 0, 0},   {0, 12, 0},  {12, 12, 12}}};
// clang-format on

constexpr std::array<std::string_view, 6> kFamilyNames = {
    "TRICLINIC", "MONOCLINIC", "ORTHORHOMBIC", "TETRAGONAL", "HEXAGONAL", "CUBIC"};

constexpr int kMaxElements = 48;
constexpr double kHalf = kTranslationUnits / 2;

/// An operator whose translation is in `kTranslationUnits`.
struct Element {
  Mat3 rotation;
  Vec3 translation;

  bool isCentre() const { return rotation == -Mat3::identity(); }
};

int digitOf(char c) { return c >= '0' && c <= '6' ? c - '0' : 0; }

/// Is the minus at `at` that of the -3 of a cubic group with a centre, such as F D -3 M? The
/// plane across the first axis makes that threefold axis an inversion axis already, so the short
/// symbol of the older form, F D 3 M, names the same group.
bool isCubicInversionAxis(const SpaceGroupSymbol& symbol, std::string_view text, std::size_t at,
                          int place) {
  const SymbolPosition& first = symbol.positions[0];
  return place == SymbolPosition::kLength && first.isPlane() && first.text[1] == '0' &&
         text.substr(at + 1, 1) == "3" && (at + 2 == text.size() || text[at + 2] == ' ');
}

/// Distributes the characters after the lattice letter over the three positions.
void fillPositions(SpaceGroupSymbol& symbol, std::string_view text) {
  constexpr int kLength = SymbolPosition::kLength;
  int place = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ' ') {
      place = (place + kLength - 1) / kLength * kLength;
    } else if (c == '-') {
      if (isCubicInversionAxis(symbol, text, at, place)) continue;
      if (place != 0) {
        stopRun("Minus other than at start of first symbol: give the number of the group");
      }
      symbol.minus = true;
    } else if (place < 3 * kLength) {
      if (c == '/' && place != 1 && place != 2) stopRun("Slash other than within first symbol");
      if (c == '/') symbol.slash = true;
      if (c == '3' || c == '6') symbol.family = CrystalFamily::kHexagonal;
      symbol.positions[place / kLength].text[place % kLength] = c;
      ++place;
    }
  }
  if (symbol.positions[0].empty()) stopRun("No space group symbols");
}

/// Is this a plane, or an axis with perhaps a subscript and a plane across it?
bool isOneElement(std::string_view part) {
  if (part.starts_with('-')) part.remove_prefix(1);
  if (const int order = part.empty() ? 0 : digitOf(part[0]); order > 0) {
    const int subscript = part.size() > 1 ? digitOf(part[1]) : 0;
    part.remove_prefix(subscript > 0 && subscript < order ? 2 : 1);
    if (part.empty()) return true;
    if (!part.starts_with('/')) return false;
    part.remove_prefix(1);
  }
  return part.size() == 1 && isPlaneLetter(part[0]);
}

/// Is the minus at the start of part `index` (from 0, after the lattice letter) where a symbol may
/// have one: on its first part, or as the -3 of a cubic group with a centre (F M -3 M)?
bool isPlacedMinus(const std::vector<std::string>& parts, int index) {
  if (index == 0) return true;
  return index == 1 && parts[1] == "-3" && parts[0].size() == 1 && isPlaneLetter(parts[0][0]);
}

/// The symbol written from its lattice letter and the parts after it.
std::string symbolOf(char lattice, const std::vector<std::string>& parts) {
  std::vector<std::string> words = {std::string(1, lattice)};
  words.insert(words.end(), parts.begin(), parts.end());
  return joined(words);
}

/// Is this part an e glide, a plane that glides along both axes of the face that the lattice
/// centres, as in C M C E?
bool isEGlide(std::string part) {
  if (part.empty() || part.back() != 'E') return false;
  part.back() = 'A';
  return isOneElement(part);
}

/// Stops on an e glide, which the tables write with the letter of one of its glides. Only the
/// face that an A, B or C lattice centres holds one: the plane across the first, second or third
/// axis of an orthorhombic symbol.
[[noreturn]] void stopOnEGlide(char lattice, const std::vector<std::string>& parts) {
  const std::string symbol = symbolOf(lattice, parts);
  const std::size_t axis = std::string_view("ABC").find(lattice);
  const auto across = [&](int i) { return static_cast<std::size_t>(i) == axis; };
  bool placed = countOf(parts) == 3 && axis != std::string_view::npos;
  for (int i = 0; i < countOf(parts) && placed; ++i) placed = isEGlide(parts[i]) == across(i);
  if (placed) {
    for (const char letter : {'A', 'B', 'C'}) {
      if (letter == lattice) continue;  // a plane cannot glide along its own axis
      std::vector<std::string> candidate = parts;
      candidate[axis].back() = letter;
      const SymbolSetting setting = settingOf(symbolOf(lattice, candidate));
      if (setting.known && !setting.centringAdded) {
        stopRun(symbol + " has an e glide: give the letter that International Tables give for it" +
                " in this setting, as in " + symbolOf(lattice, candidate));
      }
    }
  }
  stopOnUnknownSetting(symbol, std::string(", and an e glide lies only in the face that the") +
                                   " centring of an A, B or C lattice centres, across that axis");
}

void settleFamily(SpaceGroupSymbol& symbol) {
  using enum CrystalFamily;
  SymbolPosition& first = symbol.positions[0];
  SymbolPosition& second = symbol.positions[1];
  CrystalFamily& family = symbol.family;
  if (first.first() == '4') family = kTetragonal;
  if (second.first() == '3') family = kCubic;
  if (family == kMonoclinic && first.first() >= '2' && second.first() >= '2') {
    family = kOrthorhombic;
  }
  if (first.first() == '1' && second.empty()) family = kTriclinic;
  // The unique axis of a short monoclinic symbol is b.
  if (family == kMonoclinic && second.empty()) std::swap(first, second);
}

Vec3 withinCell(Vec3 translation) {
  for (double& t : translation) t -= kTranslationUnits * std::floor(t / kTranslationUnits);
  return translation;
}

/// Takes off every centring vector that fits into the translation.
void reduceByCentring(Vec3& t, char lattice) {
  const auto takeOff = [&](const Vec3& centring) {
    const Vec3 rest = t - kHalf * centring;
    if (std::ranges::min(rest) >= 0) t = rest;
  };
  if (lattice == 'I') takeOff(x + y + z);
  if (lattice == 'A' || lattice == 'F') takeOff(y + z);
  if (lattice == 'B' || lattice == 'F') takeOff(x + z);
  if (lattice == 'C' || lattice == 'F') takeOff(x + y);
}

[[noreturn]] void stopOnSymbol(std::string_view text) {
  stopRun("space group symbol " + std::string(text) + " not understood");
}

/// The generators, then their products: one element for each rotation.
std::vector<Element> closeElements(const std::vector<SymbolGenerator>& generators, char lattice,
                                   std::string_view text) {
  std::vector<Element> elements;
  for (const SymbolGenerator& generator : generators) {
    if (generator.rotation == 0) stopOnSymbol(text);
    elements.push_back({kRotations[generator.rotation - 1],
                        generator.extra + kTranslations[generator.translation - 1]});
  }
  if (elements.empty()) stopOnSymbol(text);
  for (int n = 0; n < countOf(elements); ++n) {
    if (elements[n].isCentre()) reduceByCentring(elements[n].translation, lattice);
    const Element left = elements[n];
    for (int m = 0; m <= n; ++m) {
      const Mat3 rotation = left.rotation * elements[m].rotation;
      if (std::ranges::find(elements, rotation, &Element::rotation) != elements.end()) continue;
      if (countOf(elements) == kMaxElements) stopOnSymbol(text);
      elements.push_back(
          {rotation, withinCell(left.translation + left.rotation * elements[m].translation)});
    }
  }
  return elements;
}

/// Such as "+1/2"; empty for no translation.
std::string translationText(double translation) {
  const int units = rounded(translation);
  if (units == 0) return "";
  const int common = std::gcd(units, kTranslationUnits);
  return "+" + std::to_string(units / common) + "/" + std::to_string(kTranslationUnits / common);
}

std::string tripletOf(const Element& element, std::string_view separator) {
  std::string triplet;
  for (int row = 0; row < 3; ++row) {
    std::string letters;
    for (const int sign : {1, -1}) {
      for (int axis = 0; axis < 3; ++axis) {
        if (element.rotation[row][axis] != sign) continue;
        if (sign < 0 || !letters.empty()) letters += sign < 0 ? '-' : '+';
        letters += "XYZ"[axis];
      }
    }
    const std::string translation = translationText(element.translation[row]);
    if (row > 0) triplet += separator;
    triplet += field::rightJustified(letters, 4);
    triplet += field::A(translation, std::max(4, countOf(translation)));
  }
  return triplet;
}

std::vector<std::string> centringCards(char lattice) {
  const std::string a = "S X, 1/2+Y, 1/2+Z", b = "S 1/2+X, Y, 1/2+Z", c = "S 1/2+X, 1/2+Y, Z";
  if (lattice == 'A') return {a};
  if (lattice == 'B') return {b};
  if (lattice == 'C') return {c};
  if (lattice == 'F') return {a, b, c};
  if (lattice == 'I') return {"S 1/2+X, 1/2+Y, 1/2+Z"};
  if (lattice == 'R') return {"S 2/3+X, 1/3+Y, 1/3+Z", "S 1/3+X, 2/3+Y, 2/3+Z"};
  return {};
}

/// What SPACE makes of a symbol.
struct Derivation {
  SpaceGroupSymbol symbol;
  std::vector<SymbolGenerator> generators;
  std::vector<Element> elements;  ///< the generators first
  bool centric = false;
  Vec3 originShift;
};

void moveToConventionalOrigin(Derivation& group) {
  Vec3 shift = kOriginShifts[originShiftOf(group.symbol) - 1];
  const auto centre = std::ranges::find_if(group.elements, &Element::isCentre);
  group.centric = centre != group.elements.end();
  for (int i = 0; i < 3 && group.centric; ++i) shift[i] += std::floor(centre->translation[i] / 2);
  group.originShift = withinCell(shift);
  for (Element& element : group.elements) {
    element.translation = withinCell(element.translation + element.rotation * shift - shift);
    reduceByCentring(element.translation, group.symbol.lattice);
  }
}

void listElements(const std::vector<Element>& elements, Listing& listing) {
  listing.line(" Symmetry-operations");
  std::string line;
  for (int n = 1; n <= countOf(elements); ++n) {
    line += "  " + field::I(n, 2) + ". " + tripletOf(elements[n - 1], " ,");
    if (n % 2 == 0 || n == countOf(elements)) listing.line(std::exchange(line, ""));
  }
}

void listDerivation(const Derivation& group, std::string_view text, Listing& listing) {
  const std::string symbol = field::A(text, std::max(kSymbolLength, countOf(text)));
  listing.line(" Crystal family" + field::X(29) + ": " +
               std::string(kFamilyNames[static_cast<int>(group.symbol.family)]));
  listing.line(group.centric ? " Space group (centrosymmetric)" + field::X(14) + ":   " + symbol
                             : " Space group (noncentrosymmetric)" + field::X(11) + ": " + symbol);
  std::string line = " Shift vector (leads to the orig. of symb.):";
  for (const double shift : group.originShift) line += shift == 0 ? "   0" : translationText(shift);
  listing.line(line);

  std::vector<SymbolGenerator> three = group.generators;
  three.resize(3);
  std::string rotations = " NES=", translations = " NET=";
  for (const SymbolGenerator& generator : three) {
    rotations += field::I(generator.rotation, 3);
    translations += field::I(generator.translation, 3);
  }
  listing.line(" " + symbol + "MS=" + field::I(originShiftOf(group.symbol), 3) +
               " NGENS=" + field::I(countOf(group.generators), 3) + rotations + translations);
  listElements(group.elements, listing);
}

/// Writes the elements in the axes of the setting.
void changeAxes(Derivation& group, const SymbolSetting& setting) {
  const char lattice = setting.lattice;
  const Mat3 back = TRANSQ(setting.axes);
  for (Element& element : group.elements) {
    element.rotation = back * element.rotation * setting.axes;
    element.translation = withinCell(back * element.translation);
    reduceByCentring(element.translation, lattice);
  }
  group.symbol.lattice = lattice;
}

/// The centring vectors of a lattice letter, the zero vector left out.
std::vector<Vec3> centringVectorsOf(char lattice) {
  constexpr double kThird = kTranslationUnits / 3;
  const Vec3 a = kHalf * (y + z), b = kHalf * (x + z), c = kHalf * (x + y);
  if (lattice == 'A') return {a};
  if (lattice == 'B') return {b};
  if (lattice == 'C') return {c};
  if (lattice == 'F') return {a, b, c};
  if (lattice == 'I') return {kHalf * (x + y + z)};
  if (lattice == 'R') return {kThird * (2 * x + y + z), kThird * (x + 2 * y + 2 * z)};
  return {};
}

/// Gives the operators of a primitive setting the centring of another lattice letter. The sum is a
/// group, about the same origin, only when every operator takes each centring vector into one.
void addCentring(Derivation& group, char lattice, std::string_view symbol) {
  const std::vector<Vec3> centring = centringVectorsOf(lattice);
  for (const Element& element : group.elements) {
    for (const Vec3& vector : centring) {
      if (std::ranges::find(centring, withinCell(element.rotation * vector)) != centring.end()) {
        continue;
      }
      std::vector<std::string> primitive = partsOf(UPPER(symbol));
      primitive.front() = "P";
      stopOnUnknownSetting(symbol, ", and the operators of " + joined(primitive) + " move its " +
                                       std::string(1, lattice) + " centring");
    }
  }
  group.symbol.lattice = lattice;
}

}  // namespace

void checkSymbolText(std::string_view text, Listing& listing) {
  const std::string upper = UPPER(withoutTrailingBlanks(text));
  const std::size_t start = upper.find_first_not_of(' ');
  if (start == upper.npos) stopRun("No space group symbol");
  const char lattice = upper[start];
  if (std::string_view("ABCIRFP").find(lattice) == upper.npos) {
    ERRCH2(listing, upper.substr(start, 1), Action::kStop, "lattice letter", "not recognised");
  }
  std::vector<std::string> parts = partsOf(upper);
  parts.erase(parts.begin());  // the lattice letter
  if (parts.empty()) stopRun("No space group symbols");
  for (int i = 0; i < countOf(parts); ++i) {
    const std::size_t minus = parts[i].find('-');
    if (minus != std::string::npos && (minus > 0 || !isPlacedMinus(parts, i))) {
      stopRun("Minus other than at start of first symbol: give the number of the group");
    }
  }
  // Only a full monoclinic symbol, such as P 1 21/C 1, has a plane across another axis than the
  // first; P 4/M 2/M 2/M is the full symbol of P 4/M M M.
  const bool monoclinic = countOf(parts) == 3 && std::ranges::count(parts, "1") == 2;
  for (int i = 1; i < countOf(parts) && !monoclinic; ++i) {
    if (parts[i].find('/') != std::string::npos) stopRun("Slash other than within first symbol");
  }
  // The rules would make some other group of any other text, and say nothing.
  const std::string symbol(upper.substr(start));
  if (!isOneElement(parts[0]) && !isEGlide(parts[0])) {
    ERRMES(listing, Message::kError, Action::kStop,
           symbol +
               " is not a short symbol with blanks between its parts, such as P N M A or"
               " C M C A: give it so, or give the number of the group");
  }
  for (int i = 1; i < countOf(parts); ++i) {
    if (!isOneElement(parts[i]) && !(i < 3 && isEGlide(parts[i]))) {
      stopRun(symbol + ": the symbol is read to the end of the card, and " + parts[i] +
              " is no part of a symbol: put blanks between its parts, and nothing after it");
    }
  }
  if (countOf(parts) > 3) {
    stopRun(symbol + ": the symbol is read to the end of the card, and a symbol has at most" +
            " three parts after its lattice letter: put nothing after it");
  }
  if (std::ranges::any_of(parts, isEGlide)) stopOnEGlide(lattice, parts);
}

SpaceGroupSymbol parseSymbol(std::string_view text, Listing& listing) {
  checkSymbolText(text, listing);
  const std::string upper = UPPER(text);
  const std::size_t start = upper.find_first_not_of(' ');
  SpaceGroupSymbol symbol;
  symbol.lattice = upper[start];
  fillPositions(symbol, upper.substr(start + 1));
  settleFamily(symbol);
  symbol.axisOrder = digitOf(symbol.positions[0].text[0]);
  symbol.subscript = digitOf(symbol.positions[0].text[1]);
  return symbol;
}

std::vector<std::string> SPACE(std::string_view symbol, Listing& listing) {
  symbol = withoutTrailingBlanks(symbol);
  checkSymbolText(symbol, listing);
  const SymbolSetting setting = settingOf(symbol);
  if (!setting.known) stopOnUnknownSetting(symbol);
  const std::string_view standard = setting.standard;
  Derivation group;
  group.symbol = parseSymbol(standard, listing);
  group.generators = generatorsOf(group.symbol);
  group.elements = closeElements(group.generators, group.symbol.lattice, standard);
  moveToConventionalOrigin(group);
  const bool diagnostics = listing.diagnosticLevel == kSymmetryDiagnostics;
  if (diagnostics) listDerivation(group, standard, listing);
  if (setting.axes != Mat3::identity()) {
    changeAxes(group, setting);
    if (diagnostics) {
      listing.line(" Setting " + setting.name + ": " + std::string(symbol));
      listElements(group.elements, listing);
    }
  }
  if (setting.centringAdded) {
    addCentring(group, setting.lattice, symbol);
    if (diagnostics) listing.line(" Centring " + std::string(1, setting.lattice) + " added");
  }

  std::vector<std::string> cards;
  for (int n = 0; n < countOf(group.generators); ++n) {
    cards.push_back("S " + tripletOf(group.elements[n], ","));
  }
  if (group.centric) cards.emplace_back("S -X, -Y, -Z");
  for (std::string& card : centringCards(group.symbol.lattice)) cards.push_back(std::move(card));
  return cards;
}

}  // namespace talvex
