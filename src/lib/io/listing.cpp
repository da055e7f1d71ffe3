/*
 * Words the messages of a run and lays out simple text and number lists. The error functions build
 * a text and pass it to `report`, which writes it and then, as the action says, returns, counts an
 * input error or stops the run by an exception. Counted errors gather in the listing until
 * `stopOnInputErrors` turns them into a stop, so a stage can report several faults before it ends.
 */
#include "lib/io/listing.h"

#include <string>

#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

std::string shown(std::string_view text) { return std::string(withoutTrailingBlanks(text)); }

// A blank text still gives one blank, so the gap in the message stays visible.
std::string shownOrBlank(std::string_view text) { return LENGT(text) == 0 ? " " : shown(text); }

// The message is written before the exception is thrown, and the exception carries the same text,
// card included. The card is cut or filled to 80 columns.
void report(Listing& listing, Action action, std::string message, std::string_view card = {}) {
  if (!card.empty()) message += "\n Card says:\n " + field::A(card, 80);
  listing.both(message);
  if (action == Action::kCount) ++listing.inputErrors;
  if (action == Action::kStop) throw RunStopped(message, true);
}

std::string between(std::string_view before, const std::string& value, std::string_view after) {
  return " ERROR ** " + shownOrBlank(before) + " " + value + " " + shown(after);
}

std::string prefixOf(Message kind) {
  switch (kind) {
    case Message::kWarning:
      return " WARNING ** ";
    case Message::kNeed:
      return " ERROR ** need ";
    case Message::kNeedCard:
      return " ERROR ** need card ";
    case Message::kProgramError:
      return " PROGRAM ERROR ** ";
    case Message::kError:
      break;
  }
  return " ERROR ** ";
}

std::string limitMessage(int limit, std::string_view items) {
  // At least one blank before the limit, however many digits it has.
  return "\n ERROR ** there is an upper limit of " + field::roomyI(limit, 5) + " on number of " +
         shown(items);
}

}  // namespace

void ERRMES(Listing& listing, Message kind, Action action, std::string_view text) {
  report(listing, action, "\n" + prefixOf(kind) + shown(text));
}

// Has an effect only after errors reported with `kCount`. The count is not reset here.
void stopOnInputErrors(Listing& listing, std::string_view stage) {
  if (listing.inputErrors == 0) return;
  report(listing, Action::kStop,
         "\n\n\n *** " + field::roomyI(listing.inputErrors, 4) + " fatal error(s) in input " +
             shown(stage));
}

void ERRIN2(Listing& listing, long long value, Action action, std::string_view before,
            std::string_view after, std::string_view card) {
  report(listing, action, between(before, field::roomyI(value, 5), after), card);
}

void ERRCH2(Listing& listing, std::string_view word, Action action, std::string_view before,
            std::string_view after, std::string_view card) {
  report(listing, action, between(before, shownOrBlank(word), after), card);
}

void ERRRE2(Listing& listing, double value, Action action, std::string_view before,
            std::string_view after, std::string_view card) {
  // Four significant digits in 12 columns: 12.34 is shown with three blanks before it and the four
  // blanks of `G` after it.
  report(listing, action, between(before, field::G(value, 12, 4), after), card);
}

void ERRATM(Listing& listing, std::string_view name, Action action, std::string_view where,
            std::string_view card) {
  report(listing, action,
         "\n ERROR ** " + field::A(name, 4) + " is not an atom name - on " + shown(where), card);
}

// `count` is the number already held, before the new item: with a limit of 10, a count of 9 passes
// and 10 fails. False is returned only if the action does not stop the run.
bool ERRCHK::roomForAnother(Listing& listing, int count, int limit, Action action,
                            std::string_view items) {
  if (count < limit) return true;
  report(listing, action, limitMessage(limit, items));
  return false;
}

// Here `count` includes everything, so with a limit of 10 a count of 10 still passes and 11 fails.
bool ERRCHK::withinLimit(Listing& listing, int count, int limit, Action action,
                         std::string_view items) {
  if (count <= limit) return true;
  report(listing, action,
         "\n " + field::roomyI(count, 6) + shown(items) + "\n" + limitMessage(limit, items));
  return false;
}

void MESS(TextOutput& output, int emptyLines, std::string_view text) {
  constexpr int kMostEmptyLines = 98;
  constexpr std::size_t kLineLength = 200;
  // Above 98, a single line holding "1" replaces the empty lines. A negative number gives none.
  if (emptyLines > kMostEmptyLines) {
    output.line("1");
  } else {
    for (int i = 0; i < emptyLines; ++i) output.line();
  }
  text = withoutTrailingBlanks(text);
  // Text of 450 characters is written as lines of 200, 200 and 50, each after a leading blank. The
  // loop runs at least once, so an empty text still gives a line.
  do {
    const std::string_view part = text.substr(0, kLineLength);
    output.line(std::string(" ").append(part));
    text.remove_prefix(part.size());
  } while (!text.empty());
}

void NEWLIN(TextOutput& output) { output.line(" "); }

void PRILIS(TextOutput& output, std::span<const double> values) {
  constexpr std::size_t kPerLine = 5;
  constexpr std::size_t kPerGroup = 20;
  std::string text = " ";
  for (std::size_t count = 1; count <= values.size(); ++count) {
    text += field::G(values[count - 1], 12, 5);
    const bool lineFull = count % kPerLine == 0;
    const bool last = count == values.size();
    if (!lineFull && !last) continue;
    output.line(text);
    // Keeps the leading blank for the next line.
    text.resize(1);
    // An empty line follows every 20 values, and also the end of the list if its last line is
    // full: 10 values get one, 7 do not. The two cases share one test, so exactly 20 values get
    // one empty line and not two.
    if (count % kPerGroup == 0 || (last && lineFull)) output.line();
  }
}

// Controls 1 to 4 match the wordings in `DEPRIN`; with any other value nothing is printed in any
// cycle.
bool PRNCYC(int printControl, CyclePlace cycle) {
  switch (printControl) {
    case 1:
      return cycle.first;
    case 2:
      return cycle.last;
    case 3:
      return cycle.first || cycle.last;
    default:
      return printControl == 4;
  }
}

void DEPRIN(Listing& listing, int printControl) {
  constexpr std::string_view kWording[] = {"never", "first cycle", "last cycle",
                                           "first and last cycles", "every cycle"};
  // A control outside 1 to 4 is mapped to the first wording, which agrees with `PRNCYC` and keeps
  // the index inside the table.
  MESS(listing, 0, kWording[printControl >= 1 && printControl <= 4 ? printControl : 0]);
}

}  // namespace talvex
