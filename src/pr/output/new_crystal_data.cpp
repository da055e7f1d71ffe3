#include "pr/output/new_crystal_data.h"

#include <algorithm>

#include "lib/cards/new_cards.h"
#include "lib/magnetic/magnetic_cards.h"
#include "pr/output/new_l_cards.h"

namespace talvex {
namespace {

/// The new form of a card of any letter but L; nothing if it cannot be written.
std::optional<std::vector<std::string>> renewed(const Run& run, const Phase& phase,
                                                const Card& card) {
  const char letter = card.letter();
  if (letter == 'C') return {{CELNEW(phase.crystal.cell, card)}};
  if (letter == 'I') {
    const std::optional<std::string> instructions =
        OTPUTI(card, run.control.lastCycle, run.listing);
    if (!instructions) return std::nullopt;
    return {{*instructions}};
  }
  if (letter == 'Q' && phase.magnetism) {
    if (!phase.hasStructure()) return {{PROPAG::newCard(phase.magnetism->propagation, card)}};
    return DOMAG::newCards(*phase.magnetism, phase.crystal, card, run.listing);
  }
  if (phase.hasStructure()) {
    if (letter == 'A' || letter == 'T') return {{F2NEW(phase.crystal, card)}};
    if (letter == 'F') return newFactorCards(phase.crystal, card);
  }
  return {{card.trimmed()}};
}

}  // namespace

std::unique_ptr<OutputFile> NWINPR(const Run& run) {
  if (run.control.calculateOnly) return nullptr;
  std::unique_ptr<OutputFile> file = NEWCD(run.files);
  if (!file) return nullptr;

  const std::map<int, std::vector<std::string>> lCards = newLCards(run);
  int record = 0;
  bool complete = true;
  for (int section = 0; section < countOf(run.cards.sectionEnds); ++section) {
    if (section > 0) file->line("**");
    // Apart from its L cards, the source-level section belongs to the first phase.
    const Phase& phase = run.phases[std::max(section - 1, 0)];
    for (; record < run.cards.sectionEnds[section]; ++record) {
      const auto lCard = lCards.find(record);
      const std::optional<std::vector<std::string>> lines =
          lCard != lCards.end() ? lCard->second : renewed(run, phase, run.cards.records[record]);
      complete = complete && lines.has_value();
      for (const std::string& line : lines.value_or(std::vector<std::string>{})) file->line(line);
    }
  }
  // A file without the card would restart at the wrong cycle; the earlier one is kept instead.
  if (complete) return file;
  file->withdraw();
  return nullptr;
}

}  // namespace talvex
