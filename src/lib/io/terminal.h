#pragma once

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

  /// Flushes the screen and reads one line. The end of input stops the run.
  std::string answer();

  /// Shows `text` and waits for the Enter key.
  void pause(std::string_view text);

 private:
  std::istream& keyboard_;
  std::ostream& screen_;
};

/// Puts `question`, followed by " : ", and returns the answer.
std::string ASK(Terminal& terminal, std::string_view question);

}  // namespace talvex
