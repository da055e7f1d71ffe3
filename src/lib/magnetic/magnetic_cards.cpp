/*
 * Turns the Q cards of a phase into its magnetic structure, and writes the refined values back
 * into such cards. Both directions split off a card's leading words with INPUTQ, so a card is
 * rewritten under the same interpretation as it was read. On input, one QCardReader gathers the
 * whole group card by card; the propagation vector and the symmetry follow only after the last
 * card, and only if the count of input errors has not risen. On output, each old card yields one
 * or more new ones, which take their words from the old card and their numbers from the structure.
 */
#include "lib/magnetic/magnetic_cards.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "lib/cards/card_writer.h"
#include "lib/cards/lists.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

// In the order of QWord and of MagneticType.
constexpr std::array<std::string_view, 9> kQWords = {"STYP", "PROP", "MSYM", "NSYM", "FORM",
                                                     "MU",   "SDIR", "PSI",  "CHI"};
constexpr std::array<std::string_view, 5> kTypeWords = {"FERO", "FERA", "HELI", "AMOD", "ANTI"};

// On a Q PSI card the number counts operators from 1 and may be negative, and the value is a phase
// in degrees.
struct OperatorAndValue {
  int number = 0;
  double value = 0;
};

/// The pairs up to the end of a Q MSYM or Q PSI card; nothing if one cannot be read.
std::optional<std::vector<OperatorAndValue>> readPairs(CardReader& reader) {
  std::vector<OperatorAndValue> pairs;
  for (Item<int> number = reader.RDINTG(); !number.absent(); number = reader.RDINTG()) {
    const Item<double> value = reader.RDREAL();
    // One bad number discards the pairs already read, so a caller gets the whole card or nothing.
    // A card without numbers is different: it gives an empty list, which is not an error.
    if (!number.ok() || !value.ok()) return std::nullopt;
    pairs.push_back({number.value, value.value});
  }
  return pairs;
}

void listType(MagneticType type, const Vec3& k, Listing& listing) {
  const std::string heading =
      "Magnetic structure type " + std::string(kTypeWords[static_cast<int>(type)]);
  // A ferromagnetic structure is listed without a propagation vector, so it leaves before the
  // vector is formatted.
  if (LOGMAG(type).ferromagnetic) return MESS(listing, 1, heading + "  Ferromagnetic");
  MESS(listing, 1, heading);
  const std::string vector = field::eachF(k, 8, 4);
  if (type == MagneticType::kHELI) {
    MESS(listing, 0, "Helimagnetic Structure with Propagation Vector " + vector);
  } else if (type == MagneticType::kAMOD) {
    MESS(listing, 1, "Amplitude Modulated Structure with Propagation  Vector " + vector);
  } else {
    MESS(listing, 1, "Commensurate magnetic structure with Propagation  Vector " + vector);
  }
  listing.line();
}

/// Gathers the Q cards of a phase. Each function for a kind of card returns false when it meets a
/// word or a number that it cannot read.
class QCardReader {
 public:
  // The crystal's symmetry must be known by now, because the number of operators it keeps sets the
  // size of given_.
  QCardReader(Crystal& crystal, Listing& listing)
      : crystal_(crystal), listing_(listing), given_(crystal.symmetry.keptCount()) {}

  void read(const Card& card) {
    std::optional<QCardHead> head = INPUTQ(card, crystal_.atoms, listing_);
    // INPUTQ has already reported a card for which it gives no head, so only a failure in the body
    // is reported here.
    if (head && !readBody(*head, card)) {
      ERRCH2(listing_, "Q", Action::kCount, "reading", "card", card.text);
    }
  }

  /// Once all the cards have been read without error.
  MagneticStructure finish() {
    if (structure_.atoms.empty()) {
      // A type is listed only if a card gave one; otherwise the structure keeps its default,
      // kANTI, without a word in the listing.
      ERRMES(listing_, Message::kError, Action::kCount, "no magnetic atoms");
    } else if (typeGiven_) {
      listType(structure_.type, k_, listing_);
    }
    // The propagation vectors must be stored before MAGSYM runs, since it takes them as input
    // together with the type and the operators gathered from the cards.
    structure_.propagation = PROPER(crystal_.symmetry, k_, listing_);
    structure_.symmetry = MAGSYM(structure_.type, given_, crystal_.symmetry, crystal_.cell,
                                 structure_.propagation, listing_);
    return structure_;
  }

 private:
  bool readBody(QCardHead& head, const Card& card) {
    switch (head.word) {
      case QWord::kSTYP:
      case QWord::kCHI:
        return readType(head.reader);
      case QWord::kPROP:
        return readPropagationVector(head.reader);
      case QWord::kMSYM:
        return readSigns(head.reader);
      case QWord::kNSYM:
        return readSpinRotation(head.reader);
      case QWord::kFORM:
        // The name in front of FORM is the label of a form factor, not an atom, so this case must
        // not reach the atom lookup below.
        return !head.name.empty() && readFormFactor(head.name, head.reader, card);
      case QWord::kMU:
      case QWord::kSDIR:
      case QWord::kPSI:
        break;
    }
    if (head.name.empty()) return false;
    MagneticAtom* const atom = magneticAtom(head.name, card);
    // The lookup has already reported the problem; returning false would report the same card
    // twice.
    if (atom == nullptr) return true;
    if (head.word == QWord::kMU) return readMoments(*atom, head.reader);
    if (head.word == QWord::kSDIR) return readAngles(*atom, head.reader);
    return readPhases(*atom, head.reader);
  }

  /// The atom with this name, which becomes magnetic; null after an error message.
  MagneticAtom* magneticAtom(const std::string& name, const Card& card) {
    const std::optional<int> atom = IATOM(crystal_.atoms, name);
    if (!atom) {
      ERRATM(listing_, name, Action::kCount, "Q card", card.text);
      return nullptr;
    }
    std::vector<MagneticAtom>& atoms = structure_.atoms;
    if (const std::optional<int> index = structure_.magneticIndex(*atom)) return &atoms[*index];
    // Room is needed only for a new atom, so a further card for a known one is accepted even when
    // the list is full.
    if (!ERRCHK::roomForAnother(listing_, countOf(atoms), kMaxMagneticAtoms, Action::kCount,
                                "magnetic atoms")) {
      return nullptr;
    }
    atoms.emplace_back().atom = *atom;
    return &atoms.back();
  }

  bool readType(CardReader& reader) {
    const Item<std::string> word = reader.RDWORD();
    if (!word.ok()) return false;
    // A later card with a known word replaces the type; an unknown word leaves it as it was and
    // counts an error.
    if (const std::optional<int> type = NCFIND(word.value, kTypeWords)) {
      structure_.type = static_cast<MagneticType>(*type);
      typeGiven_ = true;
    } else {
      ERRCH2(listing_, word.value, Action::kCount, "Magnetic structure type ", "not known");
    }
    return true;
  }

  bool readPropagationVector(CardReader& reader) {
    const NumberList numbers = reader.RDNUMS(3, listing_);
    // All three components are written each time, so a second Q PROP card replaces the vector
    // instead of adding to it.
    for (int i = 0; i < 3; ++i) k_[i] = PUTPAR(numbers.values, i, 0);
    return numbers.ok();
  }

  bool readSigns(CardReader& reader) {
    const auto pairs = readPairs(reader);
    if (!pairs) return false;
    for (const OperatorAndValue& pair : *pairs) {
      MAGSYMS(given_, crystal_.symmetry, pair.number, pair.value, listing_);
    }
    return true;
  }

  bool readSpinRotation(CardReader& reader) {
    const Item<int> number = reader.RDINTG();
    if (!number.ok()) return false;
    const NumberList elements = reader.RDNUMS(9, listing_);
    // A rotation needs exactly nine numbers. They fill it row by row: the sixth, with i = 5, goes
    // to row 1, column 2.
    if (!elements.ok() || elements.values.size() != 9) return false;
    Mat3 rotation;
    for (int i = 0; i < 9; ++i) rotation[i / 3][i % 3] = elements.values[i];
    MAGSYMR(given_, number.value, rotation, listing_);
    return true;
  }

  bool readFormFactor(const std::string& label, CardReader& reader, const Card& card) {
    std::vector<std::string>& labels = crystal_.factors.labels;
    // A label already in the list takes no new place, so the limit is tested only for a label that
    // is not there.
    if (!NCFIND(label, labels) &&
        !ERRCHK::roomForAnother(listing_, countOf(labels), kMaxScatteringFactors, Action::kCount,
                                "scattering factors")) {
      return true;
    }
    const int factor = LMATCH(label, labels, kMaxScatteringFactors);
    for (Item<std::string> name = reader.RDWORD(); !name.absent(); name = reader.RDWORD()) {
      if (!name.ok()) return false;
      MagneticAtom* const atom = magneticAtom(name.value, card);
      // An unknown atom does not end the card: the names after it are still read, so that one run
      // reports them all.
      if (atom == nullptr) continue;
      if (atom->formFactor) {
        ERRMES(listing_, Message::kWarning, Action::kPrint,
               "magnetic form factor of " + name.value + " given again, as " + label +
                   ": this is ignored, and the first Q FORM card that names " + name.value +
                   " is used");
      } else {
        // Being named here is enough to make an atom magnetic, even with no Q MU card.
        // formFactorCards later writes the moment of such an atom.
        atom->formFactor = factor;
      }
    }
    return true;
  }

  /// Takes one of the numbers of a card, and tells whether the card had it.
  static bool take(const NumberList& numbers, int index, Refinable& parameter) {
    // The value is stored even when the card lacks the number, so the returned flag is what tells
    // a given zero from an omitted one.
    parameter.value = static_cast<Real>(PUTPAR(numbers.values, index, 0));
    return index < countOf(numbers.values);
  }

  bool readMoments(MagneticAtom& atom, CardReader& reader) {
    const NumberList numbers = reader.RDNUMS(2, listing_);
    for (int a = 0; a < 2; ++a) atom.axes[a].hasMoment = take(numbers, a, atom.axes[a].moment);
    return numbers.ok();
  }

  bool readAngles(MagneticAtom& atom, CardReader& reader) {
    const NumberList numbers = reader.RDNUMS(4, listing_);
    // The numbers are theta and phi of the first axis, then of the second. With three numbers the
    // last index, 3, is beyond the list, so the second axis has a theta but no phi.
    for (int a = 0; a < 2; ++a) {
      atom.axes[a].hasTheta = take(numbers, 2 * a, atom.axes[a].theta);
      atom.axes[a].hasPhi = take(numbers, 2 * a + 1, atom.axes[a].phi);
    }
    return numbers.ok();
  }

  bool readPhases(MagneticAtom& atom, CardReader& reader) {
    const auto pairs = readPairs(reader);
    if (!pairs) return false;
    for (const auto& [number, degrees] : *pairs) {
      // Zero is excluded because numbers count from 1 and the sign carries meaning. A bad number
      // costs only its own pair; the rest of the card is still used.
      if (number == 0 || std::abs(number) > crystal_.symmetry.keptCount()) {
        ERRIN2(listing_, number, Action::kCount, "Illegal operator number", " on Q PSI card");
      } else if (ERRCHK::roomForAnother(listing_, countOf(atom.givenPhases), kMaxSublattices,
                                        Action::kCount, "PSI values")) {
        // The number -3 is stored as index 2 with the flag true. Pairs add up over all the Q PSI
        // cards of an atom, so the limit of kMaxSublattices holds for the cards together.
        atom.givenPhases.push_back(
            {{std::abs(number) - 1, number < 0}, static_cast<Real>(degrees)});
      }
    }
    return true;
  }

  Crystal& crystal_;
  Listing& listing_;
  GivenSymmetry given_;
  MagneticStructure structure_;
  Vec3 k_;
  bool typeGiven_ = false;
};

// Null both for a name that is no atom and for an atom without magnetism. The pointer is valid
// only as long as the structure's list is unchanged.
const MagneticAtom* atomNamed(const MagneticStructure& structure, const Crystal& crystal,
                              const std::string& name) {
  const std::optional<int> atom = IATOM(crystal.atoms, name);
  const std::optional<int> index = atom ? structure.magneticIndex(*atom) : std::nullopt;
  return index ? &structure.atoms[*index] : nullptr;
}

// With an axisCount of 1 the minor axis stays off the card, since only a helix has one.
std::string momentCard(const std::string& head, const MagneticAtom& atom, int axisCount) {
  CardWriter card(head);
  for (int a = 0; a < axisCount; ++a) card.fixed(atom.axes[a].moment, 10, 4);
  return card.card();
}

std::string directionCard(const std::string& head, const MagneticAtom& atom, int axisCount) {
  CardWriter card(head);
  for (int a = 0; a < axisCount; ++a) {
    card.fixed(atom.axes[a].theta, 10, 4).fixed(atom.axes[a].phi, 10, 4);
  }
  return card.card();
}

/// An atom may have several Q PSI cards, so each keeps to the sublattices that it named.
std::string phaseCard(CardReader reader, const MagneticAtom& atom) {
  // The text passed so far must be taken before readPairs moves the reader on, or the old numbers
  // would become part of the head.
  CardWriter card(reader.passed());
  const auto named = readPairs(reader).value_or(std::vector<OperatorAndValue>());
  // The pairs come out in the order of the sublattices, which may differ from that of the old
  // card. A sublattice without an operator is skipped.
  for (int s = 0; s < countOf(atom.phaseOperators); ++s) {
    if (!atom.phaseOperators[s]) continue;
    const int number = atom.phaseOperators[s]->number();
    if (std::ranges::count(named, number, &OperatorAndValue::number) == 0) continue;
    card.integer(number, 5).fixed(atom.phases[s], 10, 4);
  }
  return card.card();
}

std::vector<std::string> formFactorCards(const MagneticStructure& structure, const Crystal& crystal,
                                         const Card& old, CardReader reader) {
  std::vector<std::string> cards = {old.trimmed()};
  for (Item<std::string> name = reader.RDWORD(); name.ok(); name = reader.RDWORD()) {
    const MagneticAtom* const atom = atomNamed(structure, crystal, name.value);
    // The flag tells whether a Q MU card gave the moment. If one did, that card is rewritten on
    // its own, and another here would duplicate it.
    if (atom == nullptr || atom->axes[0].hasMoment) continue;
    if (atom->axes[0].moment.value != 0 || atom->axes[1].moment.value != 0) {
      cards.push_back(momentCard("Q " + name.value + " MU", *atom, structure.axisCount()));
    }
  }
  return cards;
}

}  // namespace

std::optional<QCardHead> INPUTQ(const Card& card, const std::vector<Atom>& atoms,
                                Listing& listing) {
  CardReader reader = card.from(3);
  const Item<std::string> first = reader.RDWORD();
  if (!first.ok()) {
    ERRCH2(listing, card.text.substr(2, 4), Action::kCount, "cannot recogise word", "on \"Q\" card",
           card.text);
    return std::nullopt;
  }
  // An atom may bear the same name as a Q word, and then the atom wins: with an atom MU, the first
  // word of "Q MU MU 1.5" is the name and the second the Q word.
  if (const std::optional<int> word = NCFIND(first.value, kQWords);
      word && !IATOM(atoms, first.value)) {
    return QCardHead{static_cast<QWord>(*word), "", reader};
  }
  // The first word is not checked against the atoms here, because on a Q FORM card it is a label.
  if (const std::optional<int> word = NCFIND(reader.RDWORD().value, kQWords)) {
    return QCardHead{static_cast<QWord>(*word), first.value, reader};
  }
  ERRCH2(listing, first.value, Action::kCount, "Word on \"Q\" card",
         "is neither an atom name nor an allowed Q word", card.text);
  return std::nullopt;
}

MagneticStructure DOMAG::read(Crystal& crystal, const CardSection& cards, Listing& listing) {
  const int errorsBefore = listing.inputErrors;
  if (cards.group('Q').empty()) {
    ERRMES(listing, Message::kNeed, Action::kCount, "Q cards for magnetic structure refinements");
  }
  QCardReader reader(crystal, listing);
  for (const Card& card : cards.group('Q')) reader.read(card);
  // Any error since the start, a missing group included, gives a default structure, so the
  // symmetry is never derived from faulty cards.
  return listing.inputErrors == errorsBefore ? reader.finish() : MagneticStructure();
}

std::vector<std::string> DOMAG::newCards(const MagneticStructure& structure, const Crystal& crystal,
                                         const Card& old, Listing& listing) {
  const std::optional<QCardHead> head = INPUTQ(old, crystal.atoms, listing);
  if (!head) return {old.trimmed()};
  if (head->word == QWord::kFORM) return formFactorCards(structure, crystal, old, head->reader);
  if (const MagneticAtom* const atom = atomNamed(structure, crystal, head->name)) {
    const std::string start = head->reader.passed();
    if (head->word == QWord::kMU) return {momentCard(start, *atom, structure.axisCount())};
    if (head->word == QWord::kSDIR) return {directionCard(start, *atom, structure.axisCount())};
    if (head->word == QWord::kPSI && structure.isModulated()) {
      return {phaseCard(head->reader, *atom)};
    }
  }
  // Cards that hold no refined magnetic value end here, as does a Q PSI card of an unmodulated
  // structure.
  return {PROPAG::newCard(structure.propagation, old)};
}

}  // namespace talvex
