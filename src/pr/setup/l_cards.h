#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/cards/card_store.h"

namespace talvex {

/// An L card, with the source and phase that the "*S" and "*P" qualifiers give it.
struct LCard {
  Card card;
  std::string word;
  int source = 0;           ///< from 0, like `phase`
  int phase = 0;            ///< the one in force, which an earlier card may have named
  bool namesPhase = false;  ///< a "*P" stands on this very card
  int valuesColumn = 0;
  /// False for a word that has no meaning in the section where the card stands.
  bool belongs = false;

  /// A reader that stands after the word and any qualifiers that follow it.
  CardReader values() const { return card.from(valuesColumn); }

  /// The text in front of the values.
  std::string head() const { return values().passed(); }

  /// The word that comes next, such as TYPE; empty when a number does.
  std::string keyword() const { return values().RDWORD().value; }

  /// A reader that stands after that word.
  CardReader afterKeyword() const;

  /// A zero point or an instrument coefficient holds for every phase, unless its card itself names
  /// a phase after the first.
  std::optional<int> onlyPhase() const {
    return namesPhase && phase > 0 ? std::optional(phase) : std::nullopt;
  }
};

/// All the L cards of a crystal data file, in order.
struct LCardGroups {
  std::vector<LCard> sourceLevel;
  std::vector<std::vector<LCard>> phases;
};

/// Finds the word, source and phase of every L card. Each section starts at source 1 and its own
/// phase (the source-level one at phase 1), and a qualifier stays in force until the next.
LCardGroups walkLCards(const CardStore& cards, int sourceCount, Listing& listing);

/// Is there a card with this word, for `source` if one is given?
bool hasCard(const std::vector<LCard>& cards, std::string_view word,
             std::optional<int> source = std::nullopt);

/// Warns that a card changes nothing, and says why.
void warnWithoutEffect(const LCard& card, std::string_view reason, Listing& listing);

/// Counts an input error that says what the card needs, and shows the card.
void reportCardNeeds(const LCard& card, std::string_view what, Listing& listing);

/// Reads the numbers of an L card. The first that is missing or cannot be read is an input error
/// that names it; the rest of the card is then passed over.
class LCardNumbers {
 public:
  LCardNumbers(const LCard& card, Listing& listing) : LCardNumbers(card, card.values(), listing) {}
  LCardNumbers(const LCard& card, CardReader values, Listing& listing)
      : card_(card), values_(values), listing_(listing) {}

  /// 0 after an error, like `whole`.
  double real(std::string_view name);
  int whole(std::string_view name);

  /// Nothing at the end of the card, or after an error.
  std::optional<double> realIfGiven(std::string_view name);

  /// Up to `most` numbers to the end of the card.
  std::vector<double> list(int most);

  bool ok() const { return ok_; }

 private:
  void fail(const std::string& what);

  const LCard& card_;
  CardReader values_;
  Listing& listing_;
  bool ok_ = true;
};

/// The numbers after the word TYPE of an L TFAC, L PROR or L EXTN card. A card without that word is
/// an input error that shows `form`, the way to write it.
std::optional<LCardNumbers> numbersAfterType(const LCard& card, std::string_view form,
                                             Listing& listing);

/// "*Sn *Pn" for a source and a phase that count from 0.
std::string qualifierText(int source, int phase);

}  // namespace talvex
