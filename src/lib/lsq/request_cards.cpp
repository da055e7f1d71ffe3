/*
 * Turns the L FIX, VARY, RELA and FUDG cards into requests, constraints and fudge entries.
 * cardsWith picks cards by their first word and gives each its own reader and qualifiers; PARRD
 * then takes item after item from that reader, looks the words up in the vocabulary and leaves the
 * reader just past what it used. RDFV, RDRELA and FUDGIN drive this loop and hand the codes to
 * FixAndConstraintLists or FudgeFactors. A wish to vary spreads along the constraints that are
 * stored when its card is read, so later constraints do not carry it. Card columns count from 1,
 * string positions from 0.
 */
#include "lib/lsq/request_cards.h"

#include <algorithm>
#include <string>

#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

using Form = ParameterItem::Form;

// Limits entries, not items: an item such as ALL XYZ takes one entry for each species of its
// group.
constexpr int kMaxFudges = 20;

/// An L card, read as far as its first item.
struct RequestCard {
  std::string word;
  CardReader items;
  Qualifiers qualifiers;  ///< with any that stood in front of the word
};

// Returns copies, in card order, so a caller can use up a reader without touching the card
// section. Each copy starts from the caller's `qualifiers`, so a qualifier on one card does not
// reach the next.
std::vector<RequestCard> cardsWith(const CardSection& cards,
                                   std::initializer_list<std::string_view> words,
                                   const Qualifiers& qualifiers, Listing& listing) {
  std::vector<RequestCard> found;
  for (const Card& card : cards.group('L')) {
    RequestCard next{"", card.from(2), qualifiers};
    next.word = next.items.RDWORD(next.qualifiers, listing).value;
    if (std::find(words.begin(), words.end(), next.word) != words.end()) found.push_back(next);
  }
  return found;
}

/// Moves past the blanks and commas that part the items of a card.
void passSeparators(CardReader& card) {
  const std::string_view text = card.text().substr(0, kCardWidth);
  // A column below 1 would index in front of the text.
  int column = std::max(card.column(), 1);
  while (column <= countOf(text) && (text[column - 1] == ' ' || text[column - 1] == ',')) ++column;
  card.moveTo(column);
}

/// The next word, which ends at a blank or a comma: "SCAL,ZERO" is two words.
std::string nextWord(CardReader& card, Qualifiers& qualifiers, Listing& listing) {
  passSeparators(card);
  // Separators can stand on either side of the qualifiers, hence a pass before and a pass after.
  card.readQualifiers(qualifiers, listing);
  passSeparators(card);
  const std::string_view text = card.text().substr(0, kCardWidth);
  const int first = card.column();
  // The empty word marks the end of the card, and PARRD returns nothing on it.
  if (first > countOf(text)) return {};
  // With no further separator the search gives npos, which the minimum turns into the end of the
  // text. For "SCAL,ZERO" from column 1 the search gives 4, so the word is the first four
  // characters and the reader moves to column 5, the comma.
  const int end = static_cast<int>(std::min(text.find_first_of(" ,", first - 1), text.size()));
  card.moveTo(end + 1);
  return std::string(text.substr(first - 1, end - (first - 1)));
}

/// Words such as TFAC, A* and SCAL need no second word.
bool standsAlone(const ParameterCode& code) {
  return code.species != 0 && code.genus == 1 &&
         (code.family == family::kPhase || code.family == family::kSource);
}

/// "SCAL 1" means SCAL.
void passOverOne(CardReader& card) {
  // Kept so that a failed look ahead can be undone: after "SCAL 2" or "SCAL ZERO" the reader goes
  // back, and what follows SCAL is read as the next item.
  const int column = card.column();
  passSeparators(card);
  const Item<int> number = card.RDINTG();
  if (!number.ok() || number.value != 1) card.moveTo(column);
}

/// The atom or genus that the first of two words names. Y, U, V and W are both species and
/// elements, and in this place only the element makes sense.
std::optional<ParameterCode> ownerNamed(const LsqVocabulary& vocabulary, std::string_view word,
                                        const ParameterItem& item) {
  const std::optional<LsqWord> known = TBLFND(vocabulary, word, item.phase, item.source);
  // A registered word can own a species only if it names a genus and leaves the species open.
  // Anything else falls through to the atoms and factor labels.
  if (known && known->group.empty() && known->code.genus != 0 && known->code.species == 0) {
    return known->code;
  }
  if (const auto atom = findAtomOrFactor(vocabulary, word, item.phase)) return atom->code;
  return std::nullopt;
}

/// Can `species` be one of the owner's? After a peak parameter, the word for any coefficient just
/// gives its number, and so do X, Y and Z.
bool canFollow(const ParameterCode& owner, const LsqWord& species) {
  const ParameterCode& code = species.code;
  // The owner's species, phase and source stay out of this comparison; only its family and genus
  // count.
  if (KSAME({owner.family, owner.genus}, code)) return true;
  if (owner.family != family::kPeak || owner.genus < family::kFirstShapeParameter) return false;
  const bool isAxis = code.family == family::kAtom && code.species < family::kFirstAnisotropic;
  return code.species != 0 && (code.family == family::kPeak || isAxis);
}

// Family and genus come from the owner and only the species from the word, which is how X after a
// peak parameter becomes a mere coefficient number. A group gives one code for each of its
// species; any other word gives exactly one.
void addCodes(ParameterItem& item, const ParameterCode& owner, const LsqWord& species) {
  for (const int each : species.group.empty() ? std::vector{species.code.species} : species.group) {
    item.codes.push_back({owner.family, owner.genus, each, item.phase, item.source});
  }
}

/// Fills in an item of two words, unless they make no sense together.
bool interpretPair(ParameterItem& item, std::string_view first, std::string_view second,
                   const LsqVocabulary& vocabulary) {
  const std::optional<LsqWord> species = TBLFND(vocabulary, second, item.phase, item.source);
  if (!species) return false;
  const bool isGroup = !species->group.empty();

  if (first == "ALL") {
    // A word without a family leaves nothing for ALL to range over. This throws, unlike the other
    // misfits, which return false and become a counted error in PARRD.
    if (species->code.family == 0) {
      throw RunStopped("\n *** PROGRAM ERROR in RDFV ** 'ALL' read, but KK,IFAM,IGEN,ISPC= -100" +
                       field::I(0, 5) + field::I(0, 5) + field::I(species->code.species, 5));
    }
    item.form = isGroup ? Form::kAllGroup : Form::kAll;
    // ALL has no owner of its own, so the word supplies its own family and genus.
    addCodes(item, species->code, *species);
    return true;
  }

  std::optional<ParameterCode> owner = ownerNamed(vocabulary, first, item);
  if (!owner) return false;
  if (isGroup && owner->family == family::kAtom && species->code.family == family::kPhase) {
    owner = species->code;  // CELL is the phase's, whatever atom stands before it
  }
  // This check has to follow the change of owner above, so that CELL is compared with the phase's
  // family and not with the atom's.
  if (!canFollow(*owner, *species)) return false;
  item.form = isGroup ? Form::kAtomGroup : Form::kNamed;
  addCodes(item, *owner, *species);
  return true;
}

/// Fills in the item that starts with the word `first`, unless it makes no sense.
bool interpret(ParameterItem& item, const std::string& first, CardReader& card,
               Qualifiers qualifiers, const LsqVocabulary& vocabulary, Listing& listing) {
  // Qualifiers count phases and sources from 0 and items count them from 1, so a qualifier of 0
  // gives phase 1.
  item.phase = qualifiers.phase + 1;
  item.source = qualifiers.source + 1;
  if (first == "ONLY") {
    item.form = Form::kOnly;
    return true;
  }
  const std::optional<LsqWord> known = TBLFND(vocabulary, first, item.phase, item.source);
  // Tested before a second word is read; otherwise "SCAL ZERO" would lose ZERO as the second word
  // of SCAL.
  if (known && standsAlone(known->code)) {
    if (known->code.family == family::kSource) passOverOne(card);
    addCodes(item, known->code, *known);
    return true;
  }
  const std::string second = nextWord(card, qualifiers, listing);
  // Qualifiers may also stand between the two words, so both numbers are set again before
  // interpretPair looks anything up with them.
  item.phase = qualifiers.phase + 1;
  item.source = qualifiers.source + 1;
  return interpretPair(item, first, second, vocabulary);
}

// One refinable code is enough, so a group counts as idle only if none of its species can be
// refined. An item without codes, ONLY, gives false, so callers deal with that form first.
bool namesAnything(const ParameterItem& item, const LsqVocabulary& vocabulary) {
  return std::any_of(item.codes.begin(), item.codes.end(),
                     [&](const ParameterCode& code) { return vocabulary.has(code); });
}

std::string namesNothingText(const ParameterItem& item, const RequestCard& card) {
  return "\"" + item.text + "\" on L " + card.word + " card is no refinable parameter of phase " +
         std::to_string(item.phase) + " and source " + std::to_string(item.source);
}

void warnIfIdle(const ParameterItem& item, const RequestCard& card, const LsqVocabulary& vocabulary,
                Listing& listing) {
  if (namesAnything(item, vocabulary)) return;
  ERRMES(listing, Message::kWarning, Action::kPrint, namesNothingText(item, card) + " - ignored");
}

// Stores each code as the user's own wish. If a single named parameter is to vary, what is tied to
// it varies too: a partner from the user's own two-term relation is stored with a note of who its
// partner is, which variedThroughTie reads later, and one reached in another way gets a plain
// implied request. Fixing, ALL and groups do not spread.
void request(const ParameterItem& item, Wish wish, FixAndConstraintLists& requests) {
  for (const ParameterCode& code : item.codes) requests.FIXVKK(code, wish, Origin::kUser);
  if (wish != Wish::kVary || item.form != Form::kNamed) return;
  const ParameterCode& named = item.codes.front();
  for (const ParameterCode& tied : requests.tiedTo(named)) {
    if (requests.relatedByCard(tied, named)) {
      requests.varyWith(tied, named);
    } else {
      requests.FIXVKK(tied, wish, Origin::kImplied);
    }
  }
}

// Takes the reader by value, so looking ahead does not move the caller's.
bool atEnd(CardReader card) { return card.token().absent(); }

/// A coefficient and its parameter; nothing after a counted input error.
std::optional<ConstraintTerm> readTerm(RequestCard& card, const LsqVocabulary& vocabulary,
                                       Listing& listing) {
  const Item<double> coefficient = card.items.RDREAL();
  // Remembered for the message, because PARRD moves the reader on.
  const int column = card.items.column();
  std::optional<ParameterItem> item;
  if (coefficient.ok()) item = PARRD(card.items, card.qualifiers, vocabulary, listing);
  // A term pairs one coefficient with one definite parameter, so ALL, groups and codes that are
  // not whole are refused. A bad coefficient leaves `item` empty and ends here as well.
  if (!item || item->form != Form::kNamed || !KWHOLE(item->codes.front())) {
    ERRIN2(listing, column, Action::kCount, "cannot interpret L RELA card at point", " ",
           card.items.text());
    return std::nullopt;
  }
  if (!namesAnything(*item, vocabulary)) {
    ERRMES(listing, Message::kError, Action::kCount, namesNothingText(*item, card));
    return std::nullopt;
  }
  return ConstraintTerm{item->codes.front(), coefficient.value};
}

/// The terms of one L RELA card; none after a counted input error.
std::vector<ConstraintTerm> readRelation(RequestCard& card, const LsqVocabulary& vocabulary,
                                         Listing& listing) {
  enum Type { kEqualShifts = 1, kZeroSum = 2 };
  const int type = card.items.RDINTG().value;
  if (type != kEqualShifts && type != kZeroSum) {
    ERRIN2(listing, type, Action::kCount, "Relation type", "not implemented", card.items.text());
    return {};
  }
  std::vector<ConstraintTerm> terms;
  // Type 1 takes exactly two terms, type 2 as many as the card holds. The body runs before the
  // test, so a type 2 card without terms still reaches readTerm and is reported.
  do {
    const std::optional<ConstraintTerm> term = readTerm(card, vocabulary, listing);
    if (!term) return {};
    terms.push_back(*term);
  } while (type == kEqualShifts ? countOf(terms) < 2 : !atEnd(card.items));
  // Type 1 sets two products equal, while a constraint is stored as a sum that is zero, so the
  // second changes sign: coefficients 1 and 2 are stored as 1 and -2.
  if (type == kEqualShifts) terms.back().coefficient *= -1;
  return terms;
}

/// A group such as XYZ names several parameters of one atom only on L FIX and L VARY cards.
std::string groupAfterAtomText(const ParameterItem& item) {
  const std::string group = item.text.substr(item.text.find_last_of(' ') + 1);
  return "\"" + item.text + "\" not allowed on L FUDG card: " + group +
         " after an atom is a group, not a parameter; name each parameter, or give ALL " + group;
}

/// Does every parameter that `narrow` names match `wide` too?
bool covers(const ParameterCode& wide, const ParameterCode& narrow) {
  // A 0 in `wide` takes any value, but a 0 in `narrow` is covered only by another 0: genus 0
  // covers genus 3, and genus 3 does not cover genus 0.
  const auto covered = [](int w, int n) { return w == 0 || w == n; };
  return covered(wide.family, narrow.family) && covered(wide.genus, narrow.genus) &&
         covered(wide.species, narrow.species) && covered(wide.phase, narrow.phase) &&
         covered(wide.source, narrow.source);
}

/// The first entry that names a parameter is the one that applies to it, so an entry that an
/// earlier one covers is never used: say so, from the entries stored from `first` on.
void warnIfShadowed(const FudgeFactors& fudges, int first, const std::string& asWritten,
                    Listing& listing) {
  const auto& entries = fudges.entries;
  const auto isCovered = [&](const FudgeFactors::Entry& entry) {
    return std::any_of(
        entries.begin(), entries.begin() + first,
        [&](const FudgeFactors::Entry& earlier) { return covers(earlier.code, entry.code); });
  };
  // The test for an empty range is needed because all_of is true for one. A group with even one
  // uncovered entry is still of use and gives no warning.
  if (first == countOf(entries) ||
      !std::all_of(entries.begin() + first, entries.end(), isCovered)) {
    return;
  }
  ERRMES(listing, Message::kWarning, Action::kPrint,
         "\"" + asWritten +
             "\" on L FUDG card is never used: an item before it names every parameter that it "
             "names, and the first item that names a parameter is the one that applies; give it "
             "first");
}

/// Stores one item of an L FUDG card; false when the table is full.
bool storeFudge(const ParameterItem& item, const Fudge& fudge, FudgeFactors& fudges,
                Listing& listing) {
  const bool isGroup = item.form == Form::kAllGroup;
  // Works on a copy of each code, so `item` keeps its source. If the table fills up partway
  // through a group, the entries already stored stay.
  for (ParameterCode code : item.codes) {
    if (!ERRCHK::roomForAnother(listing, countOf(fudges.entries), kMaxFudges,
                                isGroup ? Action::kCount : Action::kStop, "fudge factors")) {
      return false;
    }
    // Source 0 leaves the source open, so that covers() lets the entry match whatever source a
    // later one names.
    if (isGroup) code.source = 0;
    fudges.entries.push_back({code, fudge});
  }
  return true;
}

}  // namespace

std::optional<ParameterItem> PARRD(CardReader& card, Qualifiers qualifiers,
                                   const LsqVocabulary& vocabulary, Listing& listing) {
  passSeparators(card);
  const int start = card.column();
  const std::string first = nextWord(card, qualifiers, listing);
  if (first.empty()) return std::nullopt;

  ParameterItem item;
  // Of a group, only the first code is tested against the packing ranges; ONLY has no code to
  // test.
  if (!interpret(item, first, card, qualifiers, vocabulary, listing) ||
      (!item.codes.empty() && !KPAK(vocabulary.packing, item.codes.front(), listing))) {
    ERRIN2(listing, start, Action::kCount, "cannot read parameter at point", " ", card.text());
    // Past the last column the next call finds no word, so the caller's loop ends instead of
    // reading the rest of a misread item as new items.
    card.moveTo(kCardWidth + 1);
    return std::nullopt;
  }
  const std::string passed = card.passed();
  item.text = passed.substr(passed.find_first_not_of(' ', start - 1));
  return item;
}

// A plain number is taken as the factor and ends the reading, so a factor and limits never come
// together. Limits may come in either order, and a repeated one replaces the earlier.
std::optional<Fudge> FUDGET(CardReader& card) {
  Fudge fudge;
  passSeparators(card);
  int column = card.column();
  if (const Item<double> factor = card.RDREAL(); factor.ok()) {
    fudge.factor = factor.value;
    return fudge;
  }
  // `column` moves on only after a complete pair. In "GE 0 LE 1 O1 X" the word O1 ends the loop,
  // and the reader goes back to just after the 1, so that O1 X can be read as the next item.
  for (card.moveTo(column);; column = card.column()) {
    const std::string word = card.RDWORD().value;
    if (word != "GE" && word != "LE") break;
    const Item<double> limit = card.RDREAL();
    if (!limit.ok()) return std::nullopt;
    (word == "GE" ? fudge.lowest : fudge.highest) = limit.value;
  }
  card.moveTo(column);
  if (!fudge.lowest && !fudge.highest) return std::nullopt;
  return fudge;
}

void RDFV(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
          FixAndConstraintLists& requests, Listing& listing) {
  for (RequestCard& card : cardsWith(cards, {"FIX", "VARY"}, qualifiers, listing)) {
    const Wish wish = card.word == "FIX" ? Wish::kFix : Wish::kVary;
    while (const auto item = PARRD(card.items, card.qualifiers, vocabulary, listing)) {
      if (item->form == Form::kOnly) {
        // ONLY turns the wish round for the rest of the phase: on an L VARY card everything
        // without a request of its own is fixed, on an L FIX card it varies.
        requests.setPhaseDefault(item->phase, wish == Wish::kFix ? Wish::kVary : Wish::kFix);
      } else {
        warnIfIdle(*item, card, vocabulary, listing);
        request(*item, wish, requests);
      }
    }
  }
}

void RDRELA(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
            FixAndConstraintLists& requests, Listing& listing) {
  for (RequestCard& card : cardsWith(cards, {"RELA"}, qualifiers, listing)) {
    // A relation that could not be read arrives as an empty list, which ADDCON drops.
    requests.ADDCON(readRelation(card, vocabulary, listing), Origin::kUser);
  }
}

void FUDGIN(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
            FudgeFactors& fudges, Listing& listing) {
  for (RequestCard& card : cardsWith(cards, {"FUDG"}, qualifiers, listing)) {
    MESS(listing, 0, "Fudge factor:");
    MESS(listing, 0, card.items.text().substr(std::string_view("L FUDG").size()));
    for (;;) {
      // Taken before PARRD so that `asWritten` spans the parameter together with its factor or
      // limits.
      const int start = card.items.column();
      const auto item = PARRD(card.items, card.qualifiers, vocabulary, listing);
      if (!item) break;
      const std::optional<Fudge> fudge = FUDGET(card.items);
      const std::string asWritten(withoutOuterBlanks(
          std::string_view(card.items.text()).substr(start - 1, card.items.column() - start)));
      if (fudge && fudge->lowest && fudge->highest && *fudge->lowest > *fudge->highest) {
        ERRMES(listing, Message::kError, Action::kCount,
               "\"" + asWritten +
                   "\" on L FUDG card: the lower limit is above the upper, so they can never "
                   "both hold");
      } else if (item->form == Form::kOnly) {
        // The form is tested before a missing factor, so a bare ONLY or group is told what is
        // really wrong with it.
        ERRMES(listing, Message::kError, Action::kCount, "\"ONLY\" not allowed on L FUDG card");
      } else if (item->form == Form::kAtomGroup) {
        ERRMES(listing, Message::kError, Action::kCount, groupAfterAtomText(*item));
      } else if (!fudge) {
        ERRCH2(listing, item->text, Action::kCount, "need a factor, or GE or LE and a limit, after",
               " ", card.items.text());
        // Without a factor it is unclear where the next item starts, so the rest of this card is
        // given up; the next card is still read.
        break;
      } else {
        warnIfIdle(*item, card, vocabulary, listing);
        const int first = countOf(fudges.entries);
        // A full table ends the reading of all further L FUDG cards, not just of this one.
        if (!storeFudge(*item, *fudge, fudges, listing)) return;
        warnIfShadowed(fudges, first, asWritten, listing);
      }
    }
  }
}

}  // namespace talvex
