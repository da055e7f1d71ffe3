#pragma once

#include <span>
#include <string_view>

#include "lib/io/terminal.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {

/// The listing of a run, with the terminal that shares its messages and the count of input errors.
class Listing final : public TextOutput {
 public:
  explicit Listing(Terminal& terminal) : terminal_(terminal) {}

  /// Sends the listing to `page` from now on. Until then its lines go nowhere.
  void writeTo(TextOutput& page) { page_ = &page; }

  void line(std::string_view text = {}) override {
    if (page_ != nullptr) page_->line(text);
  }

  /// Writes on the listing and then on the terminal.
  void both(std::string_view text = {}) {
    line(text);
    terminal_.line(text);
  }

  /// Writes a message of the caller's own layout on both, and counts one input error.
  void countedError(std::string_view text) {
    both(text);
    ++inputErrors;
  }

  Terminal& terminal() { return terminal_; }

  int inputErrors = 0;
  int diagnosticLevel = 0;  ///< the OUTP item of the I cards

 private:
  Terminal& terminal_;
  TextOutput* page_ = nullptr;
};

/// What follows a message.
enum class Action {
  kCount,  ///< count one input error and go on
  kPrint,  ///< just go on
  kStop,   ///< stop the run
};

/// How a general message begins.
enum class Message {
  kError,         ///< " ERROR ** "
  kWarning,       ///< " WARNING ** "
  kNeed,          ///< " ERROR ** need "
  kNeedCard,      ///< " ERROR ** need card "
  kProgramError,  ///< " PROGRAM ERROR ** "
};

/// The general message.
void ERRMES(Listing& listing, Message kind, Action action, std::string_view text);

/// Closes a stage of input: stops the run, naming the stage, if any input error was counted.
void stopOnInputErrors(Listing& listing, std::string_view stage);

// The next four show `card` under " Card says:" when they are given one.

/// An error with an integer between two texts.
void ERRIN2(Listing& listing, long long value, Action action, std::string_view before,
            std::string_view after, std::string_view card = {});

/// An error with a word between two texts.
void ERRCH2(Listing& listing, std::string_view word, Action action, std::string_view before,
            std::string_view after, std::string_view card = {});

/// An error with a real number between two texts.
void ERRRE2(Listing& listing, double value, Action action, std::string_view before,
            std::string_view after, std::string_view card = {});

/// Reports that `name`, found on `where`, is not the name of an atom.
void ERRATM(Listing& listing, std::string_view name, Action action, std::string_view where,
            std::string_view card = {});

/// The limits on growing tables. Both return true when the limit is kept.
namespace ERRCHK {
/// Is there room for one more beside the `count` items that the table holds?
bool roomForAnother(Listing& listing, int count, int limit, Action action, std::string_view items);
/// Is `count`, which the message then shows, within the limit?
bool withinLimit(Listing& listing, int count, int limit, Action action, std::string_view items);
}  // namespace ERRCHK

/// Writes empty lines (a page throw for more than 98), then a blank and `text`.
void MESS(TextOutput& output, int emptyLines, std::string_view text);

/// Writes a line of one blank.
void NEWLIN(TextOutput& output);

/// Lists numbers five to a line.
void PRILIS(TextOutput& output, std::span<const double> values);

/// Where the cycle now running stands in the run.
struct CyclePlace {
  bool first = false;
  bool last = false;
};

/// Does a print control (0 never, 1 first cycle, 2 last, 3 both, 4 every cycle) fire now?
bool PRNCYC(int printControl, CyclePlace cycle);

/// Lists in words when a print control fires.
void DEPRIN(Listing& listing, int printControl);

}  // namespace talvex
