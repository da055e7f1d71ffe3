// What the positions of a Hermann-Mauguin symbol say about generators and origin. The rows named
// here are those of the tables in space_group_symbol.cpp.

#include <algorithm>

#include "lib/crystal/space_group_symbol.h"

namespace talvex {
namespace {

// Rows 5 and 11 would belong to a fivefold axis and its inversion axis, which no lattice allows,
// so other elements use them. A twofold inversion axis is a mirror: 2 + 6 = 8 is kMirrorZ.
enum RotationRow {
  kTwofoldZ = 2,
  kThreefoldDiagonal = 5,
  kMirrorZ = 8,
  kTwofoldY = 11,
  kMirrorY = 13,
  kTwofoldXY = 14,
  kMirrorXY = 15,
  kHexagonalTwofoldX = 16,
  kHexagonalMirrorX = 17,
  kMirrorX = 18,
  kMirrorXMinusY = 19,
  kTwofoldX = 20,
  kTwofoldXMinusY = 21,
};
/// Row n is the n-fold axis along z, and the inversion axis stands this many rows further on.
constexpr int kInversionAxisOffset = 6;

// The order within each group of three matters, because rows are computed by adding an axis number
// or a letter's offset. kHalfBC + axis, for example, is the diagonal glide of the plane across
// that axis: bc for x, ac for y, ab for z.
enum TranslationRow {
  kHalfA = 2,  // then b and c
  kHalfBC = 5,
  kHalfAC = 6,
  kHalfAB = 7,
  kHalfABC = 8,
  kQuarterBC = 9,  // then ac and ab
  kQuarterAB = 11,
  kQuarterABC = 12,
  kThreeQuartersAQuarterBC = 13,
};

// The row that stands when none of the rules for the origin applies.
constexpr int kNoShift = 16;
constexpr int kZ = 2;

/// Gives a generator the glide of plane `letter`; the diagonal glides depend on its direction.
void setGlide(SymbolGenerator& generator, char letter, int nGlide, int dGlide) {
  // A gives row 2, B row 3 and C row 4. An M matches none of these tests and leaves the
  // translation as it was.
  if (letter >= 'A' && letter <= 'C') generator.translation = kHalfA + (letter - 'A');
  if (letter == 'N') generator.translation = nGlide;
  if (letter == 'D') generator.translation = dGlide;
}

/// Monoclinic and orthorhombic symbols, whose positions stand for x, y and z.
std::vector<SymbolGenerator> generatorsAlongAxes(const SpaceGroupSymbol& symbol) {
  constexpr int kTwofolds[] = {kTwofoldX, kTwofoldY, kTwofoldZ};
  constexpr int kMirrors[] = {kMirrorX, kMirrorY, kMirrorZ};
  std::vector<SymbolGenerator> generators;
  for (int axis = 0; axis < 3; ++axis) {
    const std::string& text = symbol.positions[axis].text;
    const std::string& next = symbol.positions[(axis + 1) % 3].text;
    for (int place = 0; place < SymbolPosition::kLength && generators.size() < 3; ++place) {
      // A twofold axis is passed over when the next position, taken cyclically, has a plane at the
      // same place. In PM M 2 the 2 is followed by the M of x, so only the two mirrors are kept;
      // their product is the axis.
      if (text[place] == '2' && !isPlaneLetter(next[place])) {
        generators.push_back({kTwofolds[axis], text[place + 1] == '1' ? kHalfA + axis : 1, {}});
        // After a first axis the search goes on, so that the plane in 2/M is still found. Two axes
        // are enough, as the third is their product.
        if (generators.size() != 2) continue;
        // The product has to advance by half the cell along z when the third axis is a screw, as
        // in P2 2 21, so the second axis is given that shift.
        if (symbol.positions[2].isTwofoldScrew()) generators[1].extra[kZ] = kTranslationUnits / 2;
        return generators;
      }
      if (isPlaneLetter(text[place])) {
        generators.push_back({kMirrors[axis], 1, {}});
        setGlide(generators.back(), text[place], kHalfBC + axis, kQuarterBC + axis);
      }
    }
  }
  return generators;
}

/// The other families, whose first position is the principal axis. Where the second and third
/// positions give two generators, their product is that axis, which then needs none of its own.
class PrincipalAxisGenerators {
 public:
  // count_ starts at 1 for a threefold axis, which keeps its own generator. For the others it
  // starts at 0, so the second position takes over slot 0: P4 2 2 ends with two twofold axes, P3 2
  // 1 with the threefold axis and one twofold.
  explicit PrincipalAxisGenerators(const SpaceGroupSymbol& symbol)
      : symbol_(symbol),
        cubic_(symbol.family == CrystalFamily::kCubic),
        screw_(symbol.axisOrder == 0 ? 0 : kTranslationUnits * symbol.subscript / symbol.axisOrder),
        count_(symbol.axisOrder == 3 ? 1 : 0) {
    // For -4 this is row 4 + 6 = 10.
    generators_[0].rotation = symbol.axisOrder + (symbol.minus ? kInversionAxisOffset : 0);
    if (symbol.axisOrder >= 3) generators_[0].extra[kZ] = screw_;
    if (second().empty()) {
      takeSinglePosition();
      return;
    }
    for (const char c : second().text) {
      // Characters up to '1' name no element of their own: blanks, the minus, the slash and the 1
      // of 21 are all skipped.
      if (c > '1') takeSecond(c);
    }
    for (const char c : third().text) {
      if (c > '1') takeThird(c);
    }
    // The first position adds a generator only for a plane after a slash or, in cubic symbols, for
    // a plane or when there is no third position, as in P2 3. It comes last, after the slots of
    // the other two are settled.
    if (!symbol.slash && !(cubic_ && (first().isPlane() || third().empty()))) return;
    for (const char c : first().text) {
      if (c > '1') takeFirst(c);
    }
  }

  std::vector<SymbolGenerator> result() const {
    return {generators_.begin(), generators_.begin() + count_};
  }

 private:
  const SymbolPosition& first() const { return symbol_.positions[0]; }
  const SymbolPosition& second() const { return symbol_.positions[1]; }
  const SymbolPosition& third() const { return symbol_.positions[2]; }

  /// A fourth element takes the place of the third.
  SymbolGenerator& nextGenerator() {
    count_ = std::min(count_ + 1, 3);
    return generators_[count_ - 1];
  }

  void takeSinglePosition() {
    count_ = symbol_.slash ? 2 : 1;
    generators_[1].rotation = kMirrorZ;
    // Skips the order of the axis and the character after it. What remains is N for 4/N and /N for
    // 42/N, so the letter is searched for, not taken from a fixed place.
    const std::string plane = first().text.substr(2);
    if (plane.find('A') != plane.npos) generators_[1].translation = kHalfA;
    if (plane.find('N') != plane.npos) generators_[1].translation = kHalfAB;
  }

  void takeSecond(char c) {
    SymbolGenerator& current = nextGenerator();
    const bool tetragonal = symbol_.family == CrystalFamily::kTetragonal;
    if (cubic_) {
      generators_[0].rotation = kThreefoldDiagonal;
    } else if (second().first() == '2') {
      current.rotation = tetragonal ? kTwofoldX : kHexagonalTwofoldX;
      if (second().isTwofoldScrew()) generators_[0].translation = kHalfA;
    } else if (second().isPlane()) {
      current.rotation = tetragonal ? kMirrorX : kHexagonalMirrorX;
    }
    if (symbol_.subscript > 0 && second().first() == '2' && third().first() == '2') {
      // Must come before setTranslations, which clears the shift of slot 0. For P41 2 2 that shift
      // is a quarter of the cell, so slot 1 gets three quarters, and the product of the two
      // twofold axes is a screw axis.
      generators_[1].extra[kZ] = kTranslationUnits - generators_[0].extra[kZ];
    }
    setTranslations(current, c, kHalfBC, kThreeQuartersAQuarterBC);
  }

  void takeThird(char c) {
    SymbolGenerator& current = nextGenerator();
    if (third().first() == '2') current.rotation = kTwofoldXMinusY;
    if (third().isPlane()) current.rotation = kMirrorXMinusY;
    // In cubic symbols the third position is slot 1 itself, so these two lines replace the
    // direction just chosen; the minus of -4 3 M decides last.
    if (cubic_ && third().first() == '2') generators_[1].rotation = kTwofoldXY;
    if (cubic_ && symbol_.minus) generators_[1].rotation = kMirrorXY;
    setTranslations(current, c, kHalfABC, kQuarterABC);
  }

  void takeFirst(char c) {
    // For 42/M with three positions this runs for 4, 2 and M in turn. All three calls get the
    // third slot, so the mirror of the last one replaces the twofold axis of the one before.
    SymbolGenerator& current = nextGenerator();
    if (isPlaneLetter(c)) current.rotation = kMirrorZ;
    if (c == '2') current.rotation = kTwofoldZ;
    setTranslations(current, c, kHalfAB, kQuarterAB);
  }

  void setTranslations(SymbolGenerator& current, char c, int nGlide, int dGlide) {
    if (first().isTwofoldScrew()) generators_[1].translation = kHalfAC;
    // Slot 0 now holds an element of the second position unless the principal axis is threefold,
    // so the advance of the principal axis must not stay on it.
    if (first().first() != '3') generators_[0].extra[kZ] = 0;
    if (generators_[1].rotation == kTwofoldXY && symbol_.subscript > 0) {
      // For 41 this is 3/4, 1/4, 1/4 of the cell, and for 43 it is 1/4, 3/4, 3/4.
      generators_[1].extra = Vec3(kTranslationUnits - screw_, screw_, screw_);
    }
    setGlide(current, c, nGlide, dGlide);
    // Comes after setGlide because it replaces the translation that a D in the third position has
    // just received.
    if (cubic_ && third().first() == 'D') {
      generators_[1].translation = first().first() == 'A' ? kQuarterABC : kThreeQuartersAQuarterBC;
    }
  }

  // Only a reference, so the symbol must outlive this object.
  const SpaceGroupSymbol& symbol_;
  bool cubic_;
  int screw_;  ///< the advance of the principal axis
  int count_;
  std::array<SymbolGenerator, 3> generators_;
};

// In the three functions below, a later rule overrides an earlier one.

int orthorhombicShift(const SpaceGroupSymbol& symbol) {
  const auto& [x, y, z] = symbol.positions;
  const char a = x.first(), b = y.first(), c = z.first();
  int row = kNoShift;
  if (x.isTwofoldScrew() && y.isTwofoldScrew()) {
    if (z.text[1] == '0') row = 8;
    if (z.isTwofoldScrew()) row = 2;
  }
  // The first letter decides between the rows: PM A 2 and PC A 21 get 1, PB A 2 and PN N 2 get 8.
  // Only the first character of the third position is compared, so 2 and 21 count alike.
  if (c == '2' && ((a == 'N' && b == 'N') || b == 'A')) row = a == 'M' || a == 'C' ? 1 : 8;
  if (c == 'A' && symbol.lattice == 'C' && a == 'M') row = 8;
  if (c == '2' && (a == 'N' || a == 'B') && (b == 'C' || b == 'M')) row = 2;
  if (symbol.lattice == 'I' && c == 'A') row = 7;
  if (b == 'D' && c == '2') row = 6;
  return row;
}

int tetragonalShift(const SpaceGroupSymbol& symbol) {
  const auto& [principal, side, diagonal] = symbol.positions;
  const char b = side.first(), c = diagonal.first();
  const int screw = symbol.subscript;
  const bool bodyCentred = symbol.lattice == 'I';
  int row = kNoShift;
  if (!symbol.slash) {
    if (bodyCentred && screw == 1) row = 9;
    if (b == '2' && c == '2' && (screw == 1 || screw == 3)) row = bodyCentred ? 12 : 3;
    // Overrides the 3 of the line before: P41 21 2 gets 1 + 9 = 10, P43 21 2 gets 12.
    if (side.isTwofoldScrew()) row = screw + 9;
    if (c == 'C' && b == '2') row = side.isTwofoldScrew() ? 11 : 3;
    if (c == 'D') row = 13;
    if (b == 'C' && symbol.minus) row = 3;
    if (b == 'N' && screw == 2) row = 8;
    if (b == 'N' && screw == 0) row = 9;
    if (b == 'M' && c == 'D') row = 15;
  }
  // Overrides the rules for symbols without a slash, some of which are therefore restored or
  // replaced at the end. I41 C D goes through 9, 13 and 14 and ends with 2.
  if (b == 'B' || (bodyCentred && b == 'C')) row = 14;
  // The plane letter is the fourth character after a screw axis, as in 42/N, and the third after a
  // plain one, as in 4/N.
  if (principal.text[3] == 'N' && (side.empty() || b == 'N')) row = 14;
  if (b == 'N' && (principal.text[2] == 'N' || principal.text[2] == 'M')) row = 14;
  if (principal.text[3] == 'A' && b == 'M') row = 17;
  if (principal.text[3] == 'A' && b == 'C') row = 18;
  if (!symbol.slash) {
    if (b == 'B') row = symbol.minus ? 8 : 9;
    if (b == 'C' && c == 'D') row = 2;
    if (b == 'N' && symbol.minus) row = 7;
  }
  return row;
}

int trigonalOrCubicShift(const SpaceGroupSymbol& symbol) {
  const char principal = symbol.positions[0].first();
  int row = kNoShift;
  // P31 on its own needs no shift; P31 1 2 gets row 4 and P32 1 2 row 5.
  if (principal == '3' && !symbol.positions[1].empty()) {
    if (symbol.subscript == 1) row = 4;
    if (symbol.subscript == 2) row = 5;
  }
  if (symbol.lattice == 'I' && principal == 'A') row = 7;
  if (symbol.lattice == 'F' && symbol.subscript == 1) row = 7;
  return row;
}

}  // namespace

std::vector<SymbolGenerator> generatorsOf(const SpaceGroupSymbol& symbol) {
  const bool alongAxes =
      symbol.family == CrystalFamily::kMonoclinic || symbol.family == CrystalFamily::kOrthorhombic;
  // The builder refers to `symbol` and lives only for this statement; result() returns a copy of
  // the slots in use.
  return alongAxes ? generatorsAlongAxes(symbol) : PrincipalAxisGenerators(symbol).result();
}

int originShiftOf(const SpaceGroupSymbol& symbol) {
  if (symbol.family == CrystalFamily::kOrthorhombic) return orthorhombicShift(symbol);
  if (symbol.family == CrystalFamily::kTetragonal) return tetragonalShift(symbol);
  // The remaining families, monoclinic among them, come here as well and get kNoShift where no
  // rule fits.
  return trigonalOrCubicShift(symbol);
}

}  // namespace talvex
