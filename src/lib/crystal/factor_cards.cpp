/*
 * Reads the F cards into a table of scattering factors by source and label, and writes them anew
 * once multipliers have been refined. PSTFOR takes the cards in order, reads what stands before
 * the numbers, finds or adds the label, and lets a FactorCard put the numbers into the factor; a
 * series or table may run on over several cards. Each factor keeps the record numbers of its
 * multiplier cards and of its last list card. By these newFactorCards later tells which old card
 * has to carry the change.
 */
#include <span>

#include "lib/cards/card_writer.h"
#include "lib/crystal/crystal.h"
#include "lib/crystal/factor_listing.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

using Form = ScatteringFactor::Form;
using MultiplierCard = ScatteringFactor::MultiplierCard;

constexpr int kMaxSeriesCoefficients = 9;
// Counts points, not numbers: 40 points are 80 numbers, s and f in turn.
constexpr int kMaxTablePoints = 40;

// The numbers matter: FactorCard::read compares them by size and casts 1 to 4 straight to a Form,
// so they must agree with that enumeration.
enum FactorCardType {
  kAnomalousTerms = -1,
  kMultiplier = 0,
  kNeutronLength = 1,
  kSeries = 2,
  kTable = 3,
  kSeriesTimesSSquared = 4,
  kRadialWaveFunctions = 5,
};

/// What stands on an F card in front of its numbers.
struct FactorCardHead {
  int source = 0;
  std::string label;
  int type = kMultiplier;

  // PSTFOR takes a card as a continuation only if source, label and type all equal those of the
  // card before.
  friend bool operator==(const FactorCardHead&, const FactorCardHead&) = default;
};

/// Reads the label and the type; nothing after an input error.
std::optional<FactorCardHead> INPUTF(CardReader& reader, Listing& listing) {
  const int labelColumn = reader.column();
  const Item<std::string> label = reader.RDWORD();
  if (!label.ok()) {
    // Goes back to where the label began, so that the message can quote the token that was
    // refused.
    reader.moveTo(labelColumn);
    ERRCH2(listing, reader.token().value, Action::kCount, " ",
           "as a scattering factor label does not start with a letter", reader.text());
    return std::nullopt;
  }
  const Item<int> type = reader.RDINTG();
  if (!type.ok()) {
    ERRCH2(listing, label.value, Action::kCount, "cannot read the type of factor", "on \"F\" card",
           reader.text());
    return std::nullopt;
  }
  return FactorCardHead{0, label.value, type.value};
}

/// The same after any qualifiers.
std::optional<FactorCardHead> PINPTF(CardReader& reader, Qualifiers& qualifiers, Listing& listing) {
  // PSTFOR passes the same object for each of its cards, so reading starts from what the earlier
  // cards left in it.
  reader.readQualifiers(qualifiers, listing);
  std::optional<FactorCardHead> head = INPUTF(reader, listing);
  if (head) head->source = qualifiers.source;
  return head;
}

// No cards give 1, the neutral multiplier.
double productOf(std::span<const MultiplierCard> cards) {
  double product = 1;
  for (const MultiplierCard& card : cards) product *= card.value;
  return product;
}

/// Puts the numbers of one F card into the factor that it names.
class FactorCard {
 public:
  // The reader is copied and the rest is held by reference, so the object must not outlive the
  // card, the head or the factor.
  FactorCard(const Card& card, const CardReader& numbers, const FactorCardHead& head,
             ScatteringFactor& factor, Listing& listing)
      : card_(card), reader_(numbers), head_(head), factor_(factor), listing_(listing) {}

  /// Reads a card that is not a continuation. True when the next card may continue its list.
  bool read() {
    if (head_.type < kMultiplier) {
      readAnomalousTerms();
    } else if (head_.type == kMultiplier) {
      readMultiplier();
    } else if (head_.type == kRadialWaveFunctions) {
      error("type 5 scattering factor for", "cannot be evaluated - give a series or a table");
    } else if (head_.type > kRadialWaveFunctions) {
      unknownType(" scattering factor");
    } else if (factor_.form != Form::kNotGiven) {
      error("reading second scattering factor for");
    } else {
      // Set before any number is read, so a list that fails still counts as given, and a later
      // card with the same head is refused as a second factor.
      factor_.form = static_cast<Form>(head_.type);
      if (head_.type != kNeutronLength) return readList();
      // A neutron length is a form without a list: its one number is kept as a multiplier.
      readMultiplier();
    }
    return false;
  }

  /// Adds the card's numbers to a series or table. True when the next card may add more.
  bool readList() {
    // Moves on with each continuation, because refinedCards puts a new multiplier card after the
    // last card of the list.
    factor_.lastListRecord = card_.record;
    while (true) {
      const bool blanksLeft = reader_.onlyBlanksLeft();
      const Item<double> number = reader_.RDREAL();
      if (number.absent() && blanksLeft) break;
      // An exponent with no number before it reads as nothing, but it does not end the card.
      if (!number.ok()) {
        unreadable("cannot read number from \"F\" card at point");
        return false;
      }
      const auto value = static_cast<Real>(number.value);
      if (!(head_.type == kTable ? addToTable(value) : addToSeries(value))) return false;
    }
    return true;
  }

 private:
  void readMultiplier() {
    // Taken before the number is read, so that it ends where the number begins; refinedCards
    // writes it back in front of the new value.
    const std::string head = reader_.passed();
    const Item<double> number = reader_.RDREAL();
    if (!number.ok()) return unreadable("in number on \"F\" card at point");
    std::vector<MultiplierCard>& cards = factor_.multiplierCards;
    // A neutron length goes to the front even if multiplier cards came earlier, since the first
    // entry is the one that takes up a refined change. A length of 6.5 and a multiplier of 0.5
    // make 3.25.
    cards.insert(head_.type == kNeutronLength ? cards.begin() : cards.end(),
                 {card_.record, head, number.value});
    factor_.multiplier.value = static_cast<Real>(productOf(cards));
  }

  void readAnomalousTerms() {
    if (factor_.hasAnomalous) return error("reading 2nd anomalous scattering factor for");
    // Any type below -1 arrives here too and is refused.
    if (head_.type != kAnomalousTerms) return unknownType(" anomalous scattering factor");
    const Item<double> real = reader_.RDREAL();
    const Item<double> imaginary = reader_.RDREAL();
    // Only a faulty number is an error; an absent one is let through, unlike in readMultiplier.
    if (real.faulty() || imaginary.faulty()) return unreadable("in number on \"F\" card at point");
    factor_.hasAnomalous = true;
    factor_.anomalous = {real.value, imaginary.value};
  }

  bool addToSeries(Real coefficient) {
    // The tenth coefficient is refused, while the nine before it stay in the factor.
    if (countOf(factor_.values) == kMaxSeriesCoefficients) {
      error(">9 coefficients for exponential approx for factor");
      return false;
    }
    factor_.values.push_back(coefficient);
    return true;
  }

  /// The numbers of a table are s and f in turn.
  bool addToTable(Real number) {
    std::vector<Real>& s = factor_.abscissae;
    // Fewer values than abscissae means that the last s still waits for its f. The state lies in
    // the factor, so a pair may be split between two cards. The numbers 0, 8, 0.1, 7.5 become s =
    // 0, 0.1 and f = 8, 7.5.
    if (factor_.values.size() < s.size()) {
      factor_.values.push_back(number);
      return true;
    }
    if (countOf(s) == kMaxTablePoints) {
      ERRCH2(listing_, head_.label, Action::kCount, "more than %FTAB% entries in table for factor",
             " ");
      return false;
    }
    // The abscissae must rise strictly, so an equal one is refused as well.
    if (!s.empty() && number <= s.back()) {
      listing_.countedError("\n ERROR ** TERM" + field::I(countOf(s) + 1, 5) + " OF TABLE IS" +
                            field::F(number, 10, 4) + " AND IS LESS THAN THE PREVIOUS TERM" +
                            field::F(s.back(), 10, 4) + " FOR FACTOR " + field::A(head_.label, 4));
      return false;
    }
    s.push_back(number);
    return true;
  }

  void error(std::string_view before, std::string_view after = " ") {
    ERRCH2(listing_, head_.label, Action::kCount, before, after, card_.text);
  }

  void unreadable(std::string_view before) {
    ERRIN2(listing_, reader_.column(), Action::kCount, before, " ", card_.text);
  }

  void unknownType(const std::string& kind) {
    listing_.countedError(" ERROR ** type" + field::I(head_.type, 4) + kind +
                          " not recognised for factor labelled " + field::A(head_.label, 4));
  }

  const Card& card_;
  CardReader reader_;
  const FactorCardHead& head_;
  ScatteringFactor& factor_;
  Listing& listing_;
};

/// Gives every source a factor for every label.
void fitToLabels(FormFactorTables& factors) {
  // Factors already read keep their index, but resizing may move them, so a reference taken
  // earlier must not be used afterwards.
  for (std::vector<ScatteringFactor>& ofSource : factors.bySource) {
    ofSource.resize(factors.labels.size());
  }
}

int labelIndex(FormFactorTables& factors, const std::string& label, Listing& listing) {
  // Tests whether an index was found, not its value, so index 0 counts as known.
  if (const std::optional<int> known = ISCAT(factors, label)) return *known;
  const int added = noteLabel(factors, label);
  fitToLabels(factors);
  MESS(listing, 1, " WARNING ** no atom card asks for factor labelled " + label);
  return added;
}

/// What becomes of `old` now that the multiplier of `factor` is refined; nothing if it stays.
/// The first multiplier card takes up the whole change, and a factor without one gets one.
std::vector<std::string> refinedCards(const std::string& label, const ScatteringFactor& factor,
                                      const Card& old) {
  const std::span<const MultiplierCard> cards = factor.multiplierCards;
  if (cards.empty()) {
    // Only the last card of the list is followed by the new multiplier card; for any other card
    // the empty result says that this factor leaves it alone.
    if (factor.lastListRecord != old.record) return {};
    CardWriter added("F " + field::A(label, 4));
    return {old.trimmed(), added.integer(kMultiplier, 5).fixed(factor.multiplier, 10, 5).card()};
  }
  // No first number could make up for a zero among the others, so then they all become 1.
  const double others = productOf(cards.subspan(1));
  // With cards of 2 and 3 and a refined multiplier of 7.5, the first becomes 7.5 / 3 = 2.5 and the
  // second stays. With 2 and 0, the first takes 7.5 whole and the second is written as 1.
  const double divisor = others == 0 ? 1 : others;
  for (const MultiplierCard& card : cards) {
    if (card.record != old.record) continue;
    CardWriter writer(card.head);
    if (&card == &cards.front()) {
      const Refinable& whole = factor.multiplier;
      return {writer.fixed(whole.value / divisor, 10, 5, whole.esd / std::abs(divisor)).card()};
    }
    if (others == 0) return {writer.fixed(1, 10, 5).card()};
  }
  return {};
}

}  // namespace

void PSTFOR(Crystal& crystal, const CardSection& cards, Qualifiers qualifiers, bool required,
            Listing& listing) {
  FormFactorTables& factors = crystal.factors;
  // Drops whatever was read before; fitToLabels then makes an empty factor for each label noted so
  // far, even if no F card follows.
  factors.bySource.assign(qualifiers.sourceCount, {});
  fitToLabels(factors);
  if (cards.group('F').empty()) {
    if (required) ERRMES(listing, Message::kError, Action::kCount, "No cards labelled F read");
    return;
  }
  std::optional<FactorCardHead> unfinished;
  for (const Card& card : cards.group('F')) {
    CardReader reader = card.from(3);
    const std::optional<FactorCardHead> head = PINPTF(reader, qualifiers, listing);
    bool mayContinue = false;
    if (head) {
      // Must come before the factor is looked up below, because a new label resizes the tables.
      const int label = labelIndex(factors, head->label, listing);
      FactorCard numbers(card, reader, *head, factors.bySource[head->source][label], listing);
      // read() would refuse a continuation as a second factor. A multiplier card between two list
      // cards ends the list, so the second of them is refused.
      mayContinue = head == unfinished ? numbers.readList() : numbers.read();
    }
    unfinished = mayContinue ? head : std::nullopt;
  }
  listFactors(crystal, listing);
}

std::vector<std::string> newFactorCards(const Crystal& crystal, const Card& old) {
  const FormFactorTables& factors = crystal.factors;
  if (factors.bySource.empty()) return {old.trimmed()};
  for (int label = 0; label < countOf(factors.bySource[0]); ++label) {
    const ScatteringFactor& factor = factors.bySource[0][label];
    // The exact comparison works because readMultiplier stored this same cast of this same
    // product: only a multiplier changed since then differs.
    if (factor.multiplier.value == static_cast<Real>(productOf(factor.multiplierCards))) continue;
    std::vector<std::string> cards = refinedCards(factors.labels[label], factor, old);
    if (!cards.empty()) return cards;
  }
  // A card that no changed factor of the first source claims keeps its text, trimmed.
  return {old.trimmed()};
}

}  // namespace talvex
