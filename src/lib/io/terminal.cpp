/*
 * Puts questions on the screen and reads the answers line by line, within limits, so that neither
 * the end of input nor a run of bad answers holds the program in a loop. The latest prompt is kept
 * in question_, which answer() shows again after an overlong line and names when it gives up, so a
 * prompt comes before each answer.
 */
#include "lib/io/terminal.h"

#include <istream>
#include <ostream>

#include "lib/io/characters.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// `text` without the blanks, tabs and line ends around it.
std::string_view withoutOuterSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) + 1 - first);
}

}  // namespace

void Terminal::line(std::string_view text) { screen_ << text << '\n'; }

void Terminal::prompt(std::string_view text) {
  screen_ << text;
  question_ = text;
}

std::string Terminal::answer() {
  for (int tries = 0; tries < kMostTries; ++tries) {
    screen_.flush();
    // Tested before a line is begun, so a last line that lacks its line end still counts as an
    // answer.
    if (keyboard_.peek() == std::istream::traits_type::eof()) {
      stopRun("terminal input ended before this question was answered");
    }
    // The whole line is read, however long, so that the next answer is the next line.
    std::string text;
    bool tooLong = false;
    for (char c = 0; keyboard_.get(c) && c != '\n';) {
      // The rest of an overlong line is read but not kept. A line of exactly kLongestAnswer
      // characters still passes.
      tooLong = tooLong || text.size() == kLongestAnswer;
      if (!tooLong) text += c;
    }
    if (!tooLong) return std::string(withoutOuterSpace(text));
    line(" That answer is longer than " + std::to_string(kLongestAnswer) +
         " characters; give it again");
    screen_ << question_;
  }
  stopAfterTries(question_);
}

void Terminal::pause(std::string_view text) {
  line(text);
  // With the line end included, a repeat of the question looks just as line() showed it.
  question_ = std::string(text) + '\n';
  answer();
}

std::string ASK(Terminal& terminal, std::string_view question) {
  const std::string shown(withoutTrailingBlanks(question));
  terminal.prompt(" " + (shown.empty() ? " " : shown) + " : ");
  return terminal.answer();
}

void stopAfterTries(std::string_view question) {
  stopRun("no answer would do for \"" + std::string(withoutOuterSpace(question)) + "\" in " +
          std::to_string(kMostTries) + " tries");
}

bool saysYes(std::string_view answer) { return SAID(answer, "Y") || SAID(answer, "YES"); }

bool askYesOrNo(Terminal& terminal, std::string_view question) {
  for (int tries = 0; tries < kMostTries; ++tries) {
    terminal.prompt(question);
    const std::string answer = terminal.answer();
    if (saysYes(answer)) return true;
    if (answer.empty() || SAID(answer, "N") || SAID(answer, "NO")) return false;
    terminal.line(" Answer Y or YES, N or NO; an empty answer is N");
  }
  stopAfterTries(question);
}

}  // namespace talvex
