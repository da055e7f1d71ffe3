#pragma once

#include <sstream>
#include <string>

#include "lib/cards/card_store.h"
#include "support/scripted_console.h"

namespace talvex {

inline Card cardOf(std::string text, int record = 0) {
  // Pads short text with blanks and cuts longer text, so every card is kCardWidth wide.
  text.resize(kCardWidth, ' ');
  return {text, record};
}

/// The section that these lines would make.
inline CardSection sectionOf(const std::string& lines) {
  CardSection section;
  std::istringstream stream(lines);
  int record = 0;
  for (std::string line; std::getline(stream, line);) {
    if (line.empty()) continue;
    const Card card = cardOf(line, record++);
    section.groups[card.letter() - 'A'].push_back(card);
  }
  ScriptedConsole console;
  section.instructions = INPUTI(section.group('I'), console.listing);
  return section;
}

}  // namespace talvex
