#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace talvex {

/// Somewhere that lines of text go: the terminal, the listing or a file.
class TextOutput {
 public:
  virtual ~TextOutput() = default;

  /// Writes `text` as it stands (it may hold "\n") and ends the line.
  virtual void line(std::string_view text = {}) = 0;
};

/// The user's screen and keyboard.
class Terminal final : public TextOutput {
 public:
  Terminal(std::istream& keyboard, std::ostream& screen) : keyboard_(keyboard), screen_(screen) {}

  void line(std::string_view text = {}) override;

  /// Writes `text` without ending the line.
  void prompt(std::string_view text);

  /// Flushes the screen and reads one line, without the blanks and tabs around it. A line that is
  /// too long to be any answer is refused, and the latest prompt shown again. The end of input
  /// stops the run.
  std::string answer();

  /// Far beyond any name or number that a question takes.
  static constexpr std::size_t kLongestAnswer = 10000;

  /// Shows `text` and waits for the Enter key.
  void pause(std::string_view text);

 private:
  std::istream& keyboard_;
  std::ostream& screen_;
  std::string question_;  ///< the latest prompt
};

/// Puts `question`, followed by " : ", and returns the answer.
std::string ASK(Terminal& terminal, std::string_view question);

/// How many answers a question that is put again after one that will not do takes in all, before
/// the run gives up. An endless supply of wrong answers then cannot hold the run for ever.
inline constexpr int kMostTries = 100;

/// Stops the run when `question` has had its kMostTries answers and none would do.
[[noreturn]] void stopAfterTries(std::string_view question);

/// Is the answer Y or YES, in either case?
bool saysYes(std::string_view answer);

/// Shows `question` (which ends its own line if it should) until the answer is Y or YES, N or NO,
/// in either case, or empty, which is No. Any other answer is refused with a line that says so.
bool askYesOrNo(Terminal& terminal, std::string_view question);

}  // namespace talvex
