/*
 * Builds the cards of an "M GET" section from those kept in a saved map file. The file holds a
 * directory record and then one record for each card, and cards that do not match the directory
 * stop the run. The saved cards set the order of the result, into which the section's own M cards
 * and title are worked.
 */
#include "lib/cards/saved_fourier.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>

#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// The first record of a saved map file.
struct Directory {
  // The struct is filled byte for byte from the record, so the order and types of its 53 integers
  // are the file format and must not change.
  std::array<std::int32_t, 26> firstRecord;  ///< negated for a group that had been read
  std::array<std::int32_t, 26> count;
  std::int32_t cardCount;
};

[[noreturn]] void stopOnBadFile(const InputFile& file, const std::string& fault) {
  stopRun("saved Fourier file " + file.FILNOM() + " " + fault);
}

/// Do the cards form one group for each letter, of the sizes and in the order promised?
bool agrees(const Directory& directory, const std::vector<Card>& cards) {
  std::array<std::int32_t, 26> counts{};
  long long previousFirst = 0;
  char previousLetter = ' ';
  for (const Card& card : cards) {
    if (LETTER(card.letter()) == 0) return false;
    if (card.isComment()) continue;
    const int letter = card.letter() - 'A';
    const long long first = std::llabs(directory.firstRecord[letter]);
    // First records must be above zero and rise from group to group. This also refuses a letter
    // that comes back after another one, as its first record is then not above the previous
    // group's. Comments are skipped earlier and may stand inside a group.
    if (card.letter() != previousLetter && first <= previousFirst) return false;
    previousLetter = card.letter();
    previousFirst = first;
    ++counts[letter];
  }
  // Only A to X are compared, since the comment letters Y and Z are not counted here.
  return std::equal(counts.begin(), counts.begin() + ('Y' - 'A'), directory.count.begin());
}

std::vector<Card> readSavedCards(InputFile& file) {
  const auto readInto = [&](void* data, std::size_t size) {
    // A longer record is accepted and its excess ignored; a shorter one would leave part of `data`
    // unfilled.
    const auto record = file.record();
    if (!record || record->size() < size) stopOnBadFile(file, "is too short");
    std::memcpy(data, record->data(), size);
  };
  Directory directory{};
  readInto(&directory, sizeof directory);
  // The count comes from the file, so it is checked before it decides how many records the loop
  // reads.
  if (directory.cardCount < 1 || directory.cardCount > kMaxCards) {
    stopOnBadFile(file, "has an impossible number of cards");
  }
  std::vector<Card> cards;
  for (int i = 0; i < directory.cardCount; ++i) {
    std::string& text = cards.emplace_back().text;
    text.resize(kCardWidth);
    readInto(text.data(), text.size());
    std::replace(text.begin(), text.end(), '\n', ' ');  // a card must stay one line
  }
  if (!agrees(directory, cards)) stopOnBadFile(file, "does not agree with its own directory");
  return cards;
}

bool hasWord(const Card& card, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), card.firstWord()) != words.end();
}

/// The layout of the map comes from the saved cards, and what to do with it from the new ones.
std::vector<Card> mergedMapCards(const std::vector<Card>& saved, std::vector<Card> own) {
  // This must come before `renewed` is filled: a new MESH card left in place would drop the saved
  // one, whose layout has to stand.
  std::erase_if(own, [](const Card& card) {
    return hasWord(card, {"NDIM", "FTYP", "MESH", "AXES", "DELT", "SCAL", "SMAX", "DTYP"});
  });
  // Saved cards with these four words are dropped even if no new card replaces them. Saved MESH
  // and PRIN with new GET and MESH give the saved MESH, then GET.
  std::set<std::string> renewed{"PRIN", "PLOT", "SAVE", "GET"};
  for (const Card& card : own) renewed.insert(card.firstWord());

  std::vector<Card> merged;
  for (const Card& card : saved) {
    if (card.letter() == 'M' && !renewed.contains(card.firstWord())) merged.push_back(card);
  }
  merged.insert(merged.end(), own.begin(), own.end());
  return merged;
}

}  // namespace

// The returned cards do not yet carry their place in the store; the caller numbers them as it adds
// them.
std::vector<Card> MAJUST(const CardSection& own, FileTable& files, Listing& listing) {
  const auto file = files.openInput({"File containing saved Fourier", ".SAV"});
  const std::vector<Card> saved = readSavedCards(*file);
  const std::vector<Card>& titles = own.group('N');

  std::vector<Card> merged;
  bool mapCardsMerged = false;
  bool titled = false;
  for (const Card& card : saved) {
    if (card.letter() != 'M') {
      const bool isTitle = card.letter() == 'N';
      merged.push_back(isTitle && !titles.empty() ? titles.front() : card);
      titled = titled || isTitle;
    } else if (!mapCardsMerged) {
      // All M cards go in where the first saved one stood, and the later saved ones are passed
      // over, so that the letter stays one group.
      const std::vector<Card> mapCards = mergedMapCards(saved, own.group('M'));
      merged.insert(merged.end(), mapCards.begin(), mapCards.end());
      mapCardsMerged = true;
    }
  }
  // Without a saved N card the new title goes to the end, where it forms a group of its own.
  if (!titled && !titles.empty()) merged.push_back(titles.front());

  listing.line("\n \"M GET\" card given;  crystal data read from " + field::A(file->FILNOM(), 10) +
               " and given relevant new M cards");
  return merged;
}

}  // namespace talvex
