#pragma once

#include <stdexcept>
#include <string>

namespace talvex {

/// Ends the run. Unless `reported()`, the main program writes `what()`, which may hold several
/// lines, on the listing and the terminal just as it stands.
class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& message, bool reported = false)
      : std::runtime_error(message), reported_(reported) {}

  bool reported() const { return reported_; }

 private:
  bool reported_;
};

/// Stops the run with an empty line and " ERROR ** " `text`.
[[noreturn]] inline void stopRun(const std::string& text) {
  throw RunStopped("\n ERROR ** " + text);
}

/// Stops the run with an empty line and " PROGRAM ERROR ** " `text`.
[[noreturn]] inline void stopOnProgramError(const std::string& text) {
  throw RunStopped("\n PROGRAM ERROR ** " + text);
}

}  // namespace talvex
