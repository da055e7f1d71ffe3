#include <algorithm>

#include "lib/cards/card_writer.h"
#include "lib/crystal/card_faults.h"
#include "lib/crystal/cell.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

using CellValues = std::array<double, 6>;

constexpr double kRelationTolerance = 1e-4;
/// Degrees by which a card's angle may differ from the one that symmetry sets, unremarked.
constexpr double kAngleTolerance = 1e-3;
/// A new "C SD" card gives at least this esd to a side or angle that symmetry leaves free, where
/// the refinement gave it none: an esd of 0 would read back as not given.
constexpr double kEsdInPlaceOfNone = 1e-5;

bool isEsdCard(const Card& card) { return card.text.compare(2, 2, "SD") == 0; }

/// The sides and angles on a plain C card; 0 for those not given. A number that cannot be read,
/// or an angle that no cell has, is a counted input error.
CellValues INPUTC(const Card& card, Listing& listing) {
  constexpr double kStraightAngle = 180;
  CardReader reader = card.from(3);
  CardFaults faults;
  CellValues values{};
  for (double& value : values) value = faults.number(reader, "in cell parameter", "on \"C\" card");
  faults.report(card, Action::kCount, listing);
  if (!reader.RDREAL().absent()) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "only the first 6 numbers are read on \"" + card.trimmed() + "\"");
  }
  for (int i = kFirstAngle; i < 6; ++i) {
    if (values[i] >= 0 && values[i] < kStraightAngle) continue;
    ERRRE2(listing, values[i], Action::kCount,
           "cell angle " + std::string(withoutOuterBlanks(kCellParameterNames[i])),
           "degrees on \"C\" card: an angle must lie between 0 and 180", card.text);
  }
  return values;
}

/// An operator leaves the reciprocal metric unchanged as R G* R' but the direct one as R' G R.
RelationChains directRelationsOf(const SymmetryOperators& group) {
  RelationChains relations(6);
  for (const int generator : group.generators) {
    RELSM6(relations, TRANSQ(group.operators[generator].rotation));
  }
  return relations;
}

/// Fills the sides and cosines of the direct cell from a card, as far as symmetry lets it.
class SymmetricCell {
 public:
  SymmetricCell(CellParameters& cell, Listing& listing)
      : shape_(cell.direct), relations_(cell.directRelations), listing_(listing) {}

  void setSide(int i, double given) {
    if (relations_.isFixed(i)) {
      ERRCH2(listing_, name(i), Action::kStop, "in symmetry in RECIP -", "would be fixed");
    }
    const int model = earlierPartner(i);
    if (model == i) {
      shape_.side[i] = nonZero(i, given);
      return;
    }
    if (!(std::abs(std::sqrt(relations_.proportion(i, model)) - 1) <= kRelationTolerance)) {
      ERRMES(listing_, Message::kProgramError, Action::kStop,
             "cell side relation found other than equality");
    }
    shape_.side[i] = shape_.side[model];
    listRelation(i, " =" + name(model));
    if (given != 0 && !(std::abs(given - shape_.side[i]) <= kRelationTolerance * shape_.side[i])) {
      reportOverruled(i, given, shape_.side[i]);
    }
  }

  /// The sides and the earlier angles must be set.
  void setAngle(int i, double degrees) {
    double& cosine = shape_.cosine[i - kFirstAngle];
    const int model = earlierPartner(i);
    if (relations_.isFixed(i)) {
      cosine = 0;
      listRelation(i, " = 90");
    } else if (model == i) {
      // As a sine, the cosine of a right angle is exactly 0.
      cosine = std::sin(RADIAN(90 - nonZero(i, degrees)));
    } else {
      cosine = relations_.proportion(i, model) * shape_.sideProduct(model) / shape_.sideProduct(i);
      if (model >= kFirstAngle) {
        cosine *= shape_.cosine[model - kFirstAngle];
        listRelation(i, "=" + name(model));
      } else if (std::abs(cosine + 0.5) < kRelationTolerance) {
        listRelation(i, "= 120");
      } else {
        listRelation(i, "=" + field::F(DEGREE(std::acos(cosine)), 9, 4));
      }
    }
    const double imposed = DEGREE(std::acos(cosine));
    const bool set = relations_.isFixed(i) || model != i;
    if (set && degrees != 0 && std::abs(cosine) <= 1 &&
        !(std::abs(degrees - imposed) <= kAngleTolerance)) {
      reportOverruled(i, degrees, imposed);
    }
  }

 private:
  static std::string name(int i) { return std::string(kCellParameterNames[i]); }

  /// The next member of the cycle that is already set; `i` itself when there is none.
  int earlierPartner(int i) const {
    if (!relations_.isTied(i)) return i;
    int member = relations_.link[i];
    while (member > i) member = relations_.link[member];
    return member;
  }

  double nonZero(int i, double value) {
    if (value == 0) {
      ERRCH2(listing_, name(i), Action::kStop, "in symmetry in RECIP - ", "found zero");
    }
    return value;
  }

  /// A side or angle that the card gives and symmetry sets otherwise: the card's value is not used,
  /// which is wrong in silence where the cell was meant on other axes (a rhombohedral cell on
  /// rhombohedral axes under a symbol of hexagonal axes).
  void reportOverruled(int i, double given, double imposed) {
    ERRMES(listing_, Message::kWarning, Action::kPrint,
           "the \"C\" card gives " + std::string(withoutOuterBlanks(kCellParameterNames[i])) + " " +
               field::F(given, 10, 5) + ", which the symmetry makes" + field::F(imposed, 10, 5) +
               ": the value of the symmetry is used");
  }

  void listRelation(int i, const std::string& relation) {
    if (!headed_) MESS(listing_, 1, "Symmetry constraints on lattice parameters");
    headed_ = true;
    listing_.line(field::X(45) + name(i) + relation);
  }

  CellShape& shape_;
  const RelationChains& relations_;
  Listing& listing_;
  bool headed_ = false;
};

void reportMissingEsds(const CellParameters& cell, Listing& listing) {
  const CellEsds& esds = *cell.cardEsds;
  for (int i = 0; i < 6; ++i) {
    const bool given = cell.esdsAsProducts ? esds.products[i] != 0 : esds.parameters[i] > 0;
    if (given || !cell.directRelations.isIndependent(i)) continue;
    const std::string name = cell.esdsAsProducts
                                 ? std::string("QUADRATIC PRODUCT ") + kProductLetters[i]
                                 : std::string(kCellParameterNames[i]);
    ERRMES(listing, Message::kError, Action::kCount, "ESD FOR " + name + " REQUIRED BUT NOT GIVEN");
  }
}

std::string newEsdCard(const CellParameters& cell) {
  const CellEsds esds = currentEsds(cell);
  // An esd from the refinement needs two digits; one from the old card stays as it was.
  const double uncertainty = cell.refinedEsds ? 1 : 0;
  CardWriter card(cell.esdsAsProducts ? "C SD PROD" : "C SD ");
  for (int i = 0; i < 6; ++i) {
    if (cell.esdsAsProducts) {
      card.fixed(esds.products[i], 10, 4, uncertainty * esds.products[i]);
      continue;
    }
    // Tied parameters are written alike, and a small esd keeps its own figures.
    const bool hasNone = esds.parameters[cell.directRelations.head(i)] <= 0;
    const double esd = hasNone && !cell.isSetBySymmetry(i) ? kEsdInPlaceOfNone : esds.parameters[i];
    const bool isSide = i < kFirstAngle;
    card.fixed(esd, isSide ? 10 : 9, isSide ? 6 : 5, uncertainty * esd).text(" ");
  }
  return card.card();
}

}  // namespace

CellParameters RECIP(const CardSection& cards, const SymmetryOperators& group, Listing& listing) {
  if (cards.group('C').empty()) {
    ERRMES(listing, Message::kNeedCard, Action::kStop, "starting \"C\" with cell parameters");
  }
  CellParameters cell;
  cell.directRelations = directRelationsOf(group);
  cell.reciprocalRelations = group.cellRelations;

  CellValues given{};
  for (const Card& card : cards.group('C')) {
    if (isEsdCard(card)) {
      RECISD::read(cell, card, listing);
    } else {
      given = INPUTC(card, listing);
    }
  }
  SymmetricCell symmetric(cell, listing);
  for (int i = 0; i < kFirstAngle; ++i) symmetric.setSide(i, given[i]);
  for (int i = kFirstAngle; i < 6; ++i) symmetric.setAngle(i, given[i]);

  if (cell.cardEsds) {
    deriveCell(cell, Space::kReciprocal, GivenAs::kSidesAndAngles, listing);
    RECISD::complete(cell, listing);
  }
  RECELL(cell, Space::kReciprocal, GivenAs::kSidesAndAngles, listing);
  return cell;
}

void RECISD::read(CellParameters& cell, const Card& card, Listing& listing) {
  CardReader wordReader(card.text, 5, 9);
  const Item<std::string> word = wordReader.RDWORD();
  if (word.ok() && word.value != "PROD") {
    ERRMES(listing, Message::kError, Action::kCount,
           "WORD " + field::A(word.value, 4) + " following \"SD\"  on \"C\" card not recognised");
    return;
  }
  const NumberList numbers = card.from(word.ok() ? wordReader.column() : 5).RDNUMS(6, listing);
  if (!numbers.ok()) {
    ERRMES(listing, Message::kError, Action::kCount, "reading numbers from \"C SD\" card");
  }
  CellEsds esds;
  std::copy_n(numbers.values.begin(), std::min(countOf(numbers.values), 6),
              (word.ok() ? esds.products : esds.parameters).begin());
  cell.cardEsds = esds;
  cell.esdsAsProducts = word.ok();
}

void RECISD::complete(CellParameters& cell, Listing& listing) {
  reportMissingEsds(cell, listing);
  // Each product is taken to depend on its own parameter alone: a card gives no covariances.
  const Matrix slopes = CELLMA(cell);
  const RelationChains& relations = cell.directRelations;
  const CellEsds given = *cell.cardEsds;
  CellEsds& esds = *cell.cardEsds;
  for (int i = 0; i < 6; ++i) {
    const int head = relations.head(i);
    const double ofHead = cell.esdsAsProducts    ? given.products[head]
                          : relations.isFixed(i) ? 0
                                                 : given.parameters[head] * slopes(head, head);
    esds.products[i] = std::abs(ofHead * relations.proportion(i, head));
    const bool endsCycle = relations.isTied(i) && relations.link[i] < i;
    const bool hasNone = cell.isSetBySymmetry(i) || (cell.esdsAsProducts && endsCycle);
    esds.parameters[i] = hasNone ? 0 : std::abs(esds.products[i] / slopes(i, i));
  }
}

CellEsds currentEsds(const CellParameters& cell) {
  CellEsds esds = cell.cardEsds.value_or(CellEsds{});
  if (!cell.refinedEsds) return esds;
  const CellEsds& refined = *cell.refinedEsds;
  for (int i = 0; i < 6; ++i) {
    if (refined.parameters[i] > 0) esds.parameters[i] = refined.parameters[i];
    if (refined.products[i] > 0) esds.products[i] = refined.products[i];
  }
  return esds;
}

std::string CELNEW(const CellParameters& cell, const Card& old) {
  if (isEsdCard(old)) return cell.cardEsds ? newEsdCard(cell) : old.trimmed();
  // The cell is held as A* to F* in single precision: further digits would be noise.
  constexpr double kLeastRelativeEsd = 1e-6;
  const CellEsds esds = cell.refinedEsds.value_or(CellEsds{});
  CardWriter card("C ");
  for (int i = 0; i < 6; ++i) {
    const double value = cell.direct.parameter(i);
    const bool isSide = i < kFirstAngle;
    card.fixed(value, isSide ? 11 : 9, isSide ? 6 : 5,
               std::max(esds.parameters[i], kLeastRelativeEsd * value))
        .text(" ");
  }
  return card.card();
}

}  // namespace talvex
