#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/cards/card_reader.h"
#include "lib/io/files.h"

namespace talvex {

inline constexpr int kMaxPhases = 9;
inline constexpr int kMaxSources = 8;
/// Far more than any run needs; it keeps a wrong or endless file from filling the memory.
inline constexpr int kMaxCards = 100000;

/// Are cards of this letter read for their words and numbers? Those of the other letters are
/// titles, comments, or cards of other programs that are carried into the new file unread (of
/// the M cards only "M GET" matters here).
constexpr bool isReadForValues(char letter) {
  return std::string_view("ACFILQSTUX").find(letter) != std::string_view::npos;
}

/// One line of the crystal data file.
struct Card {
  std::string text;  ///< always 80 columns
  int record = 0;    ///< its index in `CardStore::records`

  /// The card letter, in upper case.
  char letter() const;

  bool isComment() const { return letter() == 'Y' || letter() == 'Z'; }

  /// The word that stands first from column 3 on; empty if there is none.
  std::string firstWord() const { return from(3).RDWORD().value; }

  CardReader from(int column) const { return {text, column}; }

  /// The text without trailing blanks, as the card is copied to a new file.
  std::string trimmed() const;
};

/// The word and number pairs of the I cards.
struct InstructionCardValues {
  struct Entry {
    std::string word;
    double value = 0;
  };
  std::vector<Entry> items;

  /// The value of the first item with this word.
  std::optional<double> find(std::string_view word) const;
};

/// The cards that describe one phase (or the sources), by letter, without the comments.
struct CardSection {
  std::array<std::vector<Card>, 26> groups;
  InstructionCardValues instructions;  ///< its own items, then the run's

  const std::vector<Card>& group(char letter) const { return groups[letter - 'A']; }
};

/// The whole crystal data file.
struct CardStore {
  std::vector<Card> records;     ///< every card in the order read, comments included
  std::vector<int> sectionEnds;  ///< for each section of the file, one past its last record
  CardSection sourceLevel;       ///< the L cards of the first section, and the run's I-card items
  /// The first phase also has the source-level section's cards of every letter but L.
  std::vector<CardSection> phases;

  /// False for a file of one section, whose L cards serve as both kinds.
  bool hasSourceSection() const { return sectionEnds.size() > 1; }
};

/// Reads a crystal data file section by section, listing what each holds.
CardStore readCrystalDataFile(InputFile& file, FileTable& files, Listing& listing);

/// The first card from `record` on that is not a comment, if the phase has one. A record that is
/// not the phase's stops the run. The first phase's records include the source-level section.
std::optional<Card> CARDIN(const CardStore& store, int phase, int record, Listing& listing);

/// The cards of a letter whose first word begins with `word`, in order.
std::vector<Card> FINDCD(const CardSection& cards, char letter, std::string_view word);

/// The cards of a letter whose first word is one of `words`, in order.
std::vector<Card> CDSCAN(const CardSection& cards, char letter,
                         const std::vector<std::string_view>& words);

/// The number after `word`, wherever that stands on the cards of a letter.
std::optional<double> ONCARD(const CardSection& cards, char letter, std::string_view word);

/// The number after a word of an I card; nothing when a word or the end of the card follows.
Item<double> instructionValue(CardReader& reader);

/// Gathers the items of some I cards.
InstructionCardValues INPUTI(const std::vector<Card>& cards, Listing& listing);

/// The title of a phase, from its first N card, which is echoed on `echo`.
std::string INPUTN(const CardSection& cards, TextOutput& echo);

}  // namespace talvex
