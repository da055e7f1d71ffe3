/*
 * Reads the geometric constraint cards of a phase into lists of atoms, bonds, angles and
 * constraints, and describes slack constraints on the listing. readOptions comes first, since its
 * weighting scheme decides how readConstraints checks each esd. readConstraints takes the cards
 * kind by kind; ConstraintReader parses them and has ConstraintListBuilder fill the same lists. A
 * card in error is counted and skipped, while a full table stops the run. The GEOMCO functions
 * serve the output side: the print control, and atom cards rewritten from the lists.
 */
#include "lib/lsq/constraint_cards.h"

#include <cmath>

#include "lib/cards/card_writer.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/lsq/constraint_geometry.h"

namespace talvex {
namespace {

using Type = GeometricConstraint::Type;

constexpr int kMaxPlanarAtoms = 20;

/// The name that leads a card. It has been left out if just the `operands` words that it would name
/// stand there.
std::string readName(CardReader& card, int operands) {
  // Counts on a copy, so the card itself moves on only when there is a name to take. With two
  // operands, "C1 C2 1.54 0.01" has two words and so no name, while "B1 C1 C2 1.54 0.01" has three
  // and the name B1. Any other count, too few included, takes the first word as the name.
  CardReader ahead = card;
  int words = 0;
  while (ahead.RDWORD().ok()) ++words;
  return words == operands ? "" : card.RDWORD().value;
}

std::string withEsd(const GeometricConstraint& constraint) {
  return " with esd " + field::F(constraint.esd, 10, 5);
}

std::string observedAngle(const GeometricConstraint& constraint) {
  return "           \"Observed\" angle =" + field::F(constraint.observed, 10, 1) + " with esd " +
         field::F(constraint.esd, 10, 2);
}

/// Reads the constraint cards of one phase, one function for each word. A card in error is skipped.
class ConstraintReader {
 public:
  // The builder adds to the same lists in which the reader looks names up, so an index that it
  // returns can be used on lists_ at once.
  ConstraintReader(GeometryConstraintLists& lists, const Crystal& crystal, WeightingScheme scheme,
                   Listing& listing)
      : lists_(lists),
        builder_(lists, crystal, listing),
        crystal_(crystal),
        scheme_(scheme),
        listing_(listing) {}

  // Each read function has its card by value: reading moves only that copy on, and the caller's
  // card stays at its start.
  void readAtom(CardReader card) {
    const std::string name = card.RDWORD().value;
    if (const auto image = RDATOM(crystal_, card, listing_)) builder_.ADDATM(name, *image);
  }

  void readBond(CardReader card) {
    const std::string name = readName(card, 2);
    const std::optional<std::array<int, 2>> ends = RDBOND(card);
    const std::optional<int> bond =
        ends ? builder_.ADDBON(name, (*ends)[0], (*ends)[1]) : std::nullopt;
    if (!bond) return;
    // The bond is in the lists by now, whether or not an observed value follows, so later cards
    // can name it. The constraint takes its name from there because `name` is empty when the card
    // gave none.
    const auto* added = addIfObserved({Type::kBOND, lists_.bonds[*bond].name, {*bond}}, card);
    if (added == nullptr) return;
    const auto [first, second] = lists_.bonds[*bond].ends;
    listing_.line("\n BOND slack constraint " + bondName(*bond) + " between atoms  " +
                  atomName(first) + " and " + atomName(second) + ":");
    listing_.line(" Actual  coordinates are:" + coordinates(first) + " and " + coordinates(second));
    listing_.line("           \"Observed\" bond =" + field::F(added->observed, 10, 4) +
                  withEsd(*added));
  }

  void readAngle(CardReader card) {
    const std::string name = readName(card, 2);
    const std::optional<BondTriangle> triangle = RDANGL(card);
    const std::optional<int> angle = triangle ? builder_.ADDANG(name, *triangle) : std::nullopt;
    if (!angle) return;
    // The constraint refers to bonds and not to the angle itself: its operands are the sides of
    // the triangle.
    const auto* added =
        addIfObserved({Type::kANGL, lists_.angles[*angle].name, triangle->sides()}, card);
    if (added == nullptr) return;
    listing_.line("\n ANGL slack constraint " + field::A(added->name, 4) +
                  betweenBonds(triangle->first, triangle->second));
    listing_.line("            At atom " + atomName(triangle->sharedAtom));
    listing_.line(observedAngle(*added));
  }

  void readEqualBonds(CardReader card) {
    const std::optional<std::vector<int>> bonds = readBondNames(card, 2);
    // EQUB, LINE and EQUA take no observed value, so they call add and the number after the names
    // is the esd. BOND, ANGL and TORS go through addIfObserved, which reads the observed value
    // first.
    const auto* added = bonds ? add({Type::kEQUB, "EQUB", *bonds}, card) : nullptr;
    if (added == nullptr) return;
    listing_.line("\n EQUB slack constraint - bond " + bondName(bonds->front()) +
                  " approx = bond " + bondName(bonds->back()) + withEsd(*added));
  }

  void readLine(CardReader card) {
    const std::optional<BondTriangle> triangle = RDANGL(card);
    const auto* added = triangle ? add({Type::kLINE, "LINE", triangle->sides()}, card) : nullptr;
    if (added == nullptr) return;
    listing_.line("\n LINE slack constraint - bonds " + bondName(triangle->first) + " and " +
                  bondName(triangle->second) + "in an approximate straight line" + withEsd(*added));
  }

  void readTorsion(CardReader card) {
    const std::string name = readName(card, 3);
    // The order of the names matters: the middle bond is the axis, and the torsion lies between
    // the first and the last.
    const std::optional<std::vector<int>> named = readBondNames(card, 3);
    if (!named) return;
    const std::vector<int>& bonds = *named;
    const auto torsion = builder_.ADDTOR(name, bonds[0], bonds[1], bonds[2]);
    if (!torsion) return;
    const auto* added = addIfObserved({Type::kTORS, torsion->name, torsion->bonds}, card);
    if (added == nullptr) return;
    listing_.line("\n TORS slack constraint " + field::A(added->name, 4) +
                  betweenBonds(bonds[0], bonds[2]));
    listing_.line("   with common axis " + bondName(bonds[1]));
    listing_.line(observedAngle(*added));
    // The constraint has been stored already and stays so; this is a warning and counts no input
    // error. The ends pass: 0 and 180 bring no warning, -60 and 200 do.
    if (added->observed < 0 || added->observed > 180) {
      warn(card, "can never be met: a torsion has no sign, and lies from 0 to 180 degrees");
    }
  }

  void readEqualAngles(CardReader card) {
    const auto angles = readNames(card, 2, lists_.angles, " is not a bond angle name");
    if (!angles) return;
    const ConstraintAngle& first = lists_.angles[angles->front()];
    const ConstraintAngle& second = lists_.angles[angles->back()];
    // Copied, because the second angle's bonds are appended and the first angle in lists_ must
    // stay as it is.
    std::vector<int> bonds = first.bonds;
    bonds.insert(bonds.end(), second.bonds.begin(), second.bonds.end());
    const auto* added = add({Type::kEQUA, "EQUA", bonds}, card);
    if (added == nullptr) return;
    listing_.line("\n EQUA slack constraint - angle " + field::A(first.name, 4) +
                  " approx = angle " + field::A(second.name, 4) + withEsd(*added));
  }

  void readPlane(CardReader card) {
    std::vector<int> atoms;
    // The card does not say how many atoms it names, so names are taken until token() finds no
    // more.
    for (Item<std::string> name = card.token(); name.ok(); name = card.token()) {
      // Checked before the atom is stored: the twentieth still has room, and a twenty-first name
      // stops the run.
      ERRCHK::roomForAnother(listing_, countOf(atoms), kMaxPlanarAtoms, Action::kStop,
                             "atoms constrained to be planar");
      const std::optional<int> atom = constraintAtomNamed(name.value, "L PLAN card", card);
      if (!atom) return;
      atoms.push_back(*atom);
    }
    ConstraintListBuilder::ADDPLN(atoms);
  }

  void warn(const CardReader& card, const std::string& text) {
    ERRMES(listing_, Message::kWarning, Action::kPrint,
           "\"" + std::string(withoutTrailingBlanks(card.text())) + "\" " + text);
  }

 private:
  /// Reads the two ends of a bond, each a constraint atom or an atom of the phase.
  std::optional<std::array<int, 2>> RDBOND(CardReader& card) {
    std::array<int, 2> ends{};
    for (int& end : ends) {
      const std::optional<int> found = constraintAtomNamed(card.token().value, "L BOND card", card);
      if (!found) return std::nullopt;
      end = *found;
    }
    return ends;
  }

  /// The constraint atom of an L ATOM card, or else the atom of an A card just where it stands;
  /// none after a counted input error.
  std::optional<int> constraintAtomNamed(const std::string& name, std::string_view where,
                                         const CardReader& card) {
    // A constraint atom is looked for first, so a name given on an L ATOM card wins over an atom
    // of the phase with the same name.
    if (const std::optional<int> found = indexOfName(lists_.atoms, name)) return found;
    if (const std::optional<int> atom = IATOM(crystal_.atoms, name)) {
      // Added under its own name, so that the next card to use it finds it in lists_.atoms.
      return builder_.ADDATM(name, {*atom, {}, 0, {}});
    }
    ERRATM(listing_, name, Action::kCount, where, card.text());
    return std::nullopt;
  }

  /// Reads two bonds that meet at an atom.
  std::optional<BondTriangle> RDANGL(CardReader& card) {
    const std::optional<std::vector<int>> bonds = readBondNames(card, 2);
    return bonds ? builder_.BONTRI(bonds->front(), bonds->back()) : std::nullopt;
  }

  // Serves bonds and angles alike. A result holds exactly `count` indices, so callers use front(),
  // back() and fixed positions without a check. The first unknown name ends the reading with one
  // input error.
  template <class Named>
  std::optional<std::vector<int>> readNames(CardReader& card, int count,
                                            const std::vector<Named>& items,
                                            std::string_view complaint) {
    std::vector<int> indices;
    while (countOf(indices) < count) {
      const std::string name = card.token().value;
      const std::optional<int> index = indexOfName(items, name);
      if (!index) {
        ERRCH2(listing_, name, Action::kCount, "", complaint, card.text());
        return std::nullopt;
      }
      indices.push_back(*index);
    }
    return indices;
  }

  std::optional<std::vector<int>> readBondNames(CardReader& card, int count) {
    return readNames(card, count, lists_.bonds, " is not a bond name");
  }

  /// Completes a constraint with the esd that comes next, and stores it.
  const GeometricConstraint* add(GeometricConstraint constraint, CardReader& card) {
    // Callers must have read everything up to the esd from this same card, which is why it comes
    // by reference.
    const Item<double> esd = readConstraintNumber(card, listing_);
    if (esd.faulty()) return nullptr;
    // Under kAsRead the number is itself the weight, so its sign matters; in 1/(sigma sqrd) the
    // sign would vanish.
    if (scheme_ == WeightingScheme::kAsRead && esd.value < 0) {
      ERRRE2(listing_, esd.value, Action::kCount, "slack constraint weight", "is negative",
             card.text());
      return nullptr;
    }
    // A 0, which is also what an esd left out gives, brings only a warning and the constraint is
    // still stored. Unit weights do not depend on the number, so nothing is said there.
    if (scheme_ != WeightingScheme::kUnit && esd.value == 0) {
      warn(card, "has no effect: it gives no esd or weight");
    }
    ERRCHK::roomForAnother(listing_, countOf(lists_.constraints), kMaxGeometricConstraints,
                           Action::kStop, "geometric slack constraints");
    constraint.esd = static_cast<Real>(esd.value);
    // The pointer is to the element in the list, which a later emplace_back may move. Callers use
    // it only to list the constraint, before the next one is added.
    return &lists_.constraints.emplace_back(std::move(constraint));
  }

  /// A card without an observed value only gives a name to its bond or angle.
  const GeometricConstraint* addIfObserved(GeometricConstraint constraint, CardReader& card) {
    const Item<double> observed = readConstraintNumber(card, listing_);
    constraint.observed = static_cast<Real>(observed.value);
    // A null result is therefore not always an error: a missing value gives it silently, whereas
    // an unreadable one has been counted by readConstraintNumber. "BOND B1 C1 C2" defines B1 and
    // constrains nothing.
    return observed.ok() ? add(std::move(constraint), card) : nullptr;
  }

  std::string atomName(int atom) const { return field::A(lists_.atoms[atom].name, 4); }
  std::string bondName(int bond) const { return field::A(lists_.bonds[bond].name, 4); }
  std::string coordinates(int atom) const {
    return field::eachF(XTRANS(crystal_, lists_.atoms[atom].image), 10, 5);
  }
  std::string betweenBonds(int first, int second) const {
    return " between bonds  " + bondName(first) + " and " + bondName(second) + ":";
  }

  GeometryConstraintLists& lists_;
  ConstraintListBuilder builder_;
  const Crystal& crystal_;
  WeightingScheme scheme_;
  Listing& listing_;
};

/// In the order of reading, in which each kind needs only the names that earlier kinds give.
constexpr struct {
  std::string_view word;
  void (ConstraintReader::*read)(CardReader);
  // Where this is set and the phase has no bond, the card gets a warning and is not read, so the
  // names on it count no input errors.
  bool needsBonds;
} kCardKinds[] = {{"ATOM", &ConstraintReader::readAtom, false},
                  {"BOND", &ConstraintReader::readBond, false},
                  {"ANGL", &ConstraintReader::readAngle, true},
                  {"EQUB", &ConstraintReader::readEqualBonds, true},
                  {"LINE", &ConstraintReader::readLine, true},
                  {"TORS", &ConstraintReader::readTorsion, true},
                  {"EQUA", &ConstraintReader::readEqualAngles, true},
                  {"PLAN", &ConstraintReader::readPlane, true}};

double readWeightFactor(CardReader& values, Listing& listing) {
  const Item<double> number = readConstraintNumber(values, listing);
  // A factor that is missing, unreadable or 0 becomes 1. The square root is what goes back, so 4
  // gives 2; a negative factor is listed, counted as an error and replaced by 1.
  const double factor = number.ok() && number.value != 0 ? number.value : 1;
  listing.line(" Extra weighting factor = " + field::F(factor, 12, 4));
  if (factor > 0) return std::sqrt(factor);
  ERRRE2(listing, factor, Action::kCount, "extra weighting factor", "is negative", values.text());
  return 1;
}

}  // namespace

SlackOptions GEOMIN::readOptions(std::optional<CardReader> values, Listing& listing) {
  if (!values) {
    MESS(listing, 1, "No geometric slack constraints");
    // `given` stays false here, which readConstraints turns into an input error if constraints
    // turn up all the same.
    return {};
  }
  // The type packs two choices. The last digit is 1 for constraints only, and anything else brings
  // in the conventional observations; the tens give the weighting scheme. So 21 means constraints
  // only with weights as read, and 10 means both kinds of data with unit weights.
  const int type = truncated(readConstraintNumber(*values, listing).value);
  SlackOptions options{.given = true, .constraintsOnly = type % 10 == 1};
  if (options.constraintsOnly) {
    MESS(listing, 1, "Refinement using bond slack constraints only");
    MESS(listing, 0,
         "If irrelevant L cards (REFI, MODE, WGHT, TFAC, SCAL) have been given they will be "
         "ignored");
  } else {
    MESS(listing, 1, "Refinement using bond slack constraints and conventional observations");
    options.weightFactor = readWeightFactor(*values, listing);
  }

  constexpr std::array kSchemes{"Unit weights", "Weights used directly as read",
                                "Read sigma, weight by 1/(sigma sqrd)"};
  // The cast needs the values of WeightingScheme to run from 1 in the order of kSchemes. Type 1
  // gives scheme 0 and type 40 gives 4; both are refused, and the scheme keeps its default.
  if (const int scheme = type / 10; scheme >= 1 && scheme <= countOf(kSchemes)) {
    MESS(listing, 0, kSchemes[scheme - 1]);
    options.scheme = static_cast<WeightingScheme>(scheme);
  } else {
    ERRIN2(listing, type, Action::kCount, "slack constraint type", "not allowed");
  }
  return options;
}

GeometryConstraintLists GEOMIN::readConstraints(std::span<const ConstraintCard> cards,
                                                const Crystal& crystal, const SlackOptions& options,
                                                Listing& listing) {
  GeometryConstraintLists lists;
  ConstraintReader reader(lists, crystal, options.scheme, listing);
  // The kinds form the outer loop, so an ANGL card may stand before the BOND cards that it relies
  // on. Within one kind the cards keep their own order.
  for (const auto& kind : kCardKinds) {
    for (const ConstraintCard& card : cards) {
      if (card.word != kind.word) continue;
      // BOND comes before the kinds that set needsBonds, so an empty list here means that no card
      // of the phase gave a bond.
      if (kind.needsBonds && lists.bonds.empty()) {
        reader.warn(card.values, "has no effect: no L BOND card of its phase gives a bond");
      } else {
        (reader.*kind.read)(card.values);
      }
    }
  }
  // Cards that only name atoms, bonds or angles store no constraint, and so do not call for an L
  // SLAK card.
  if (!lists.constraints.empty() && !options.given) {
    ERRMES(listing, Message::kNeedCard, Action::kCount,
           "L SLAK to say how the geometric constraints are weighted");
  }
  measureBonds(crystal, lists, Action::kCount, listing);  // reports any atoms that coincide
  return lists;
}

int GEOMCO::printControl(const InstructionCardValues& instructions, Listing& listing) {
  // Without a PRSK value the control is 0, which never prints.
  const int control = truncated(instructions.find("PRSK").value_or(0));
  MESS(listing, 1, "Printing of bond \"obs\" and calc values wanted");
  DEPRIN(listing, control);
  return control;
}

std::string GEOMCO::newAtomCard(CardReader values, const GeometryConstraintLists& lists,
                                const Crystal& crystal) {
  // Taken before RDWORD moves the reader on, so that it holds just what stands ahead of the name.
  const std::string head = values.passed();
  const std::optional<int> index = indexOfName(lists.atoms, values.RDWORD().value);
  // A name that is not in the lists leaves the card as it was, but for its trailing blanks.
  if (!index) return std::string(withoutTrailingBlanks(values.text()));
  const auto& [name, image] = lists.atoms[*index];
  CardWriter writer(head + "  " + field::A(name, 4) + " " +
                    field::A(crystal.atoms[image.atom].name, 4));
  // The image is written as operator, centring and translation, even if the old card gave
  // coordinates. The centring goes back to counting from 1, as readByOperator expects; never being
  // 0, it also keeps givesCoordinates from taking the new card for coordinates.
  writer.integer(image.op.number(), 5).integer(image.centring + 1, 5);
  for (const double cells : image.translation) writer.fixed(cells, 4, 0);
  return writer.card();
}

}  // namespace talvex
