#include "lib/io/terminal.h"

#include <istream>
#include <ostream>

#include "lib/io/characters.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {

void Terminal::line(std::string_view text) { screen_ << text << '\n'; }

void Terminal::prompt(std::string_view text) { screen_ << text; }

std::string Terminal::answer() {
  constexpr std::size_t kLongestAnswer = 10000;
  screen_.flush();
  if (keyboard_.peek() == std::istream::traits_type::eof()) {
    stopRun("terminal input ended before this question was answered");
  }
  std::string text;
  for (char c = 0; keyboard_.get(c) && c != '\n';) {
    if (text.size() == kLongestAnswer) stopRun("the answer to this question is too long");
    text += c;
  }
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

void Terminal::pause(std::string_view text) {
  line(text);
  answer();
}

std::string ASK(Terminal& terminal, std::string_view question) {
  const std::string shown(withoutTrailingBlanks(question));
  terminal.prompt(" " + (shown.empty() ? " " : shown) + " : ");
  return terminal.answer();
}

}  // namespace talvex
