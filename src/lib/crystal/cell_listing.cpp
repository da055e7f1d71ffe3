/*
 * Writes the cell to the listing as fixed-width text and changes nothing in it. listCell prints
 * both cells after a derivation and picks the further blocks by what was derived and from what;
 * its esds come from currentEsds, which lays the refinement's over the card's. CELSDP is a
 * separate table that uses the refinement's esds alone.
 */
#include "lib/crystal/cell_listing.h"

#include "lib/io/fields.h"

namespace talvex {
namespace {

// An esd of 0 means none, so it leaves blanks of the same width and the later columns stay in
// place.
std::string esdField(double esd, int decimals) {
  return esd > 0 ? field::F(esd, 8, decimals) : field::X(8);
}

std::string sidesAndAngles(const CellShape& shape) {
  std::string text = field::eachF(shape.side, 10, 4);
  for (int i = kFirstAngle; i < 6; ++i) text += field::F(shape.parameter(i), 8, 2);
  return text;
}

void listParameterEsds(const CellParameters& cell, Listing& listing) {
  const CellEsds esds = currentEsds(cell);
  std::string text = " esd's          ";
  for (int i = 0; i < 6; ++i) {
    // Two blanks and eight columns match the ten of a side in sidesAndAngles, and an angle takes
    // eight in both, so each esd stands under its value.
    text += i < kFirstAngle ? field::X(2) + esdField(esds.parameters[i], 4)
                            : esdField(esds.parameters[i], 2);
  }
  listing.line(text);
  if (cell.esdsAsProducts && !cell.refinedEsds) {
    listing.line(" esd's obtained from those in the quadratic products");
  }
}

void listProductEsds(const CellParameters& cell, Listing& listing) {
  const CellEsds esds = currentEsds(cell);
  std::string text = field::X(2);
  for (int i = 0; i < 6; ++i) {
    const bool independent = cell.directRelations.isIndependent(i);
    // Each field is 12 wide like the product above it, placed so that the decimal points line up:
    // four decimals here end one column before the five there. Dependent products stay blank.
    text += field::X(2) + esdField(independent ? esds.products[i] : 0, 4) + field::X(2);
  }
  listing.line(" esd's:  ");
  listing.line(text);
  if (!cell.esdsAsProducts && !cell.refinedEsds) {
    listing.line(" quadratic prouct esd's obtained from those of the cell parameters");
  }
}

void listMatrices(const CellParameters& cell, Listing& listing) {
  listing.line("\n Matrices for transformation of vectors to orthogonal axes");
  listing.line(" Real space:");
  for (const Vec3& row : cell.direct.toOrthogonal) listing.line(field::eachF(row, 10, 4));
  listing.line(" Reciprocal space:");
  for (const Vec3& row : cell.reciprocal.toOrthogonal) listing.line(field::eachF(row, 10, 4));
}

}  // namespace

void listCell(const CellParameters& cell, Space derived, GivenAs given, Listing& listing) {
  listing.line("\n Real cell      " + sidesAndAngles(cell.direct));
  if (cell.cardEsds) listParameterEsds(cell, listing);
  listing.line(" Volume = " + field::roomyF(cell.direct.volume, 10, 4) + "\n");
  listing.line(" Reciprocal cell" + sidesAndAngles(cell.reciprocal));
  listing.line(" Volume = " + field::E(cell.reciprocal.volume, 12, 4) + "\n");

  // After a shift the direct cell is derived from products, and only its own products are news.
  // When the cards are read, the reciprocal cell is derived from sides and angles, and both blocks
  // and the matrices appear.
  if (derived == Space::kReciprocal || given == GivenAs::kProducts) {
    listing.line("\n Real cell quadratic products:");
    listing.line(" A (=a  sqrd)     B            C   D (=b c cos alpha)  E          F ");
    listing.line(" " + field::eachF(cell.direct.products, 12, 5));
    if (cell.cardEsds) listProductEsds(cell, listing);
  }
  if (derived == Space::kReciprocal || given == GivenAs::kSidesAndAngles) {
    listing.line("\n Reciprocal cell quadratic products:");
    listing.line(" A*(=a* sqrd)     B*          C*  D*(=b*c*cos alpha*)  E*         F*");
    listing.line(" " + field::eachF(cell.reciprocal.products, 12, 5));
  }
  if (given == GivenAs::kSidesAndAngles) listMatrices(cell, listing);
}

void CELSDP(const CellParameters& cell, Listing& listing) {
  // Without esds from a refinement, all six are listed as 0.
  const CellEsds esds = cell.refinedEsds.value_or(CellEsds{});
  MESS(listing, 2, " ************* LATTICE CONSTANTS *************");
  NEWLIN(listing);
  for (int i = 0; i < 6; ++i) {
    const bool isSide = i < kFirstAngle;
    // The names of sides end in two blanks, cut here so that the letter lines up with the last
    // letter of an angle's name.
    const std::string_view name =
        isSide ? kCellParameterNames[i].substr(0, 3) : kCellParameterNames[i];
    const int decimals = isSide ? 5 : 4;
    listing.line(field::rightJustified(name, 9) + " = " +
                 field::roomyF(cell.direct.parameter(i), 8, decimals) + " +/- " +
                 field::roomyF(esds.parameters[i], 6, decimals));
  }
}

}  // namespace talvex
