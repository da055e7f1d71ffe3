#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>

#include "pr/setup/run_setup.h"
#include "support/unformatted_record.h"
#include "support/whole_run.h"

// A whole run packed into one text, and what must hold of it whatever that text is.
//
// A line "== NAME" starts the file NAME; until the first, the lines belong to run.kdf. A line that
// starts with "@reals", "@integers" or "@text" becomes one unformatted record. After "== answers",
// a line "piece of a question=reply" changes one of the usual answers (see whole_run.h).
namespace talvex {

struct PackedRun {
  std::map<std::string, std::string> files;
  Replies replies;

  /// Can the files be told by their names, as they can when no reply is to a question for one?
  bool hasUsualNames() const {
    return std::ranges::all_of(replies, [](const auto& reply) {
      return reply.first == "More cycles" || reply.first == "How many more" ||
             reply.first == "minimum d-spacing" || reply.first == "the DILS matrix?";
    });
  }
};

namespace packed {

inline bool holds(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

inline bool holdsAny(std::string_view text, std::initializer_list<std::string_view> pieces) {
  return std::ranges::any_of(pieces, [text](std::string_view piece) { return holds(text, piece); });
}

/// A name leaves the working folder only through a slash or an environment variable.
inline std::string confined(std::string name) {
  std::ranges::replace(name, '/', '_');
  std::ranges::replace(name, '$', '_');
  return name;
}

template <class Number>
std::string recordOfNumbers(const std::string& line) {
  std::istringstream numbers(line.substr(line.find(' ')));
  std::string bytes;
  for (Number number = 0; numbers >> number;) bytes += bytesOf(number);
  return unformattedRecord(bytes);
}

inline std::string lineOrRecord(std::string line) {
  if (line.starts_with("@reals ")) return recordOfNumbers<float>(line);
  if (line.starts_with("@integers ")) return recordOfNumbers<std::int32_t>(line);
  if (!line.starts_with("@text ")) return line + '\n';
  line.erase(0, line.find(' ') + 1).resize(kCardWidth, ' ');
  return unformattedRecord(line);
}

/// Roughly how many multiplications go into one cycle of a run.
inline double workOfCycle(const Run& run) {
  constexpr double kForPoint = 300;
  constexpr double kForPeakValue = 30;
  constexpr double kForReflection = 20000;
  const double variables = run.variables.variableCount();
  double work = variables * variables * variables;
  for (const Phase& phase : run.phases) {
    for (int source = 0; source < countOf(run.sources); ++source) {
      const std::vector<ObservationRecord>& points = run.sources[source].points;
      const PhaseInSource& pair = phase.sources[source];
      work += countOf(points) * (kForPoint + variables * variables);
      for (int r = pair.firstReflection; r < pair.endReflection; ++r) {
        const Window& window = phase.reflections[r].window;
        const auto low = std::ranges::lower_bound(points, window.low, {}, &ObservationRecord::x);
        const auto high = std::ranges::upper_bound(points, window.high, {}, &ObservationRecord::x);
        work += kForReflection + kForPeakValue * static_cast<double>(high - low);
      }
    }
  }
  return work;
}

/// Breaks off a run that is doing what it was asked, but would take too long over it.
struct TooMuchWork {};

/// A listing whose reader breaks the set-up off on seeing that a cell has very many reflections.
class WatchedListing : public TextOutput {
 public:
  explicit WatchedListing(const Run& run) : run_(run) {}

  void line(std::string_view /*text*/) override {
    constexpr double kMany = 3e4;
    constexpr double kRefused = 1e11;  // by the program, which must not take long over that
    for (int phase = 0; phase < countOf(run_.phases); ++phase) {
      for (const Source& source : run_.sources) {
        double limit = source.largestSinThetaOverLambda;
        if (limit == 0) limit = ONCARD(run_.cards.phases[phase], 'I', "SMAX").value_or(0);
        double count = 1;
        for (const double side : run_.phases[phase].crystal.cell.direct.side) {
          count *= 1 + 4 * limit * side;
        }
        if (count > kMany && count < kRefused) throw TooMuchWork();
      }
    }
  }

 private:
  const Run& run_;
};

/// What comes of reading the input of a run, without its cycles.
struct SetUp {
  /// Values from which no cycle can start, such as a negative width, still count as readable: new
  /// cards rightly hold whatever the last shifts left, for the user to mend.
  bool readable = false;
  double workOfCycle = 0;
  std::string screen;
};

inline SetUp setUp(const Replies& replies) {
  std::ostringstream screen;
  AttentiveUser user(*screen.rdbuf(), replies);
  std::istream keyboard(&user);
  Terminal terminal(keyboard, screen);
  Listing listing(terminal);
  FileTable files(listing);
  Run run(listing, files);
  WatchedListing watched(run);
  listing.writeTo(watched);
  try {
    SETUP_TALVEX(run);
    return {true, workOfCycle(run), screen.str()};
  } catch (const RunStopped& stop) {
    const bool garbled = holdsAny(stop.what(), {", line ", "PROGRAM ERROR"});
    return {listing.inputErrors == 0 && !garbled, 0, screen.str() + stop.what()};
  } catch (const TooMuchWork&) {
    return {true, HUGE_VAL, screen.str()};
  }
}

/// A screen whose user breaks the run off after a few cycles.
class WatchedScreen : public std::stringbuf {
 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    if (std::string_view(text, size).starts_with(" >>> Starting cycle") && --cyclesLeft_ < 0) {
      throw TooMuchWork();
    }
    return std::stringbuf::xsputn(text, size);
  }

 private:
  int cyclesLeft_ = 6;
};

inline bool givesReason(std::string_view screen) {
  return holdsAny(
      screen, {"ERROR", "Error", "Too many", "Failed to", "No line with", "greater than unity"});
}

/// The byte counts round the records of such a file are finite as reals too.
inline bool allRealsFinite(const std::string& bytes) {
  for (std::size_t at = 0; at + sizeof(Real) <= bytes.size(); at += sizeof(Real)) {
    Real value = 0;
    std::memcpy(&value, &bytes[at], sizeof value);
    if (!std::isfinite(value)) return false;
  }
  return true;
}

/// The first of the files written that has lost a number; empty if none has.
inline std::string spoiltFile(const PackedRun& input) {
  std::string cards;
  for (const auto& [name, contents] : input.files) {
    if (name == "run.kdf" || name == "run.sav") cards += contents;
  }
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename();
    if (name == "run.lis") continue;
    const std::string contents = readFile(name);
    if (input.files.contains(name) && input.files.at(name) == contents) continue;
    if (name == "run.ihm" || name == "run.eig") {
      if (!allRealsFinite(contents)) return name;
      continue;
    }
    // Titles and the names of atoms are copied from the cards, whatever they are.
    const bool quotesCards = name == "run.kdn" || name == "run.val";
    for (const char* mark : {"NaN", "nan", "Inf", "inf", "***"}) {
      if (holds(contents, mark) && !(quotesCards && holds(cards, mark))) return name;
    }
  }
  return "";
}

}  // namespace packed

inline PackedRun unpacked(const std::string& text) {
  PackedRun run;
  std::string name = "run.kdf";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("== ")) {
      name = packed::confined(line.substr(3));
    } else if (name != "answers") {
      run.files[name] += packed::lineOrRecord(line);
    } else if (const std::size_t at = line.find('='); at != std::string::npos) {
      run.replies.emplace_back(line.substr(0, at), packed::confined(line.substr(at + 1)));
    }
  }
  return run;
}

struct Verdict {
  std::optional<int>
      status;  ///< none for a run that asked for more work than it was given time for
  std::string screen;
  std::string fault;  ///< what the program did that it never may; empty if all is well

  bool said(std::string_view text) const { return packed::holds(screen, text); }
  bool wroteNewCards() const { return status == 0 && said("New Crystal Data"); }
};

/// Makes the run in a folder of its own. It must complete or stop with a message, write only files
/// that hold all their numbers, and leave new cards that can be read.
inline Verdict judged(const PackedRun& input) {
  constexpr double kMostWork = 1e7;
  const ScratchFolder folder;
  for (const auto& [name, contents] : input.files) writeFile(name, contents);
  if (packed::setUp(input.replies).workOfCycle > kMostWork) return {};

  Verdict verdict;
  packed::WatchedScreen watched;
  std::ostream screen(&watched);
  screen.exceptions(std::ios::badbit);  // lets TooMuchWork through
  AttentiveUser user(watched, input.replies);
  std::istream keyboard(&user);
  try {
    verdict.status = TALVEX(keyboard, screen);
  } catch (const packed::TooMuchWork&) {
    verdict.status.reset();
  }
  verdict.screen = watched.str();

  if (verdict.status.value_or(0) != 0 &&
      !(verdict.status == 1 && packed::givesReason(verdict.screen))) {
    verdict.fault = "the run stopped without saying why";
  }
  if (!input.hasUsualNames()) return verdict;
  if (const std::string name = packed::spoiltFile(input); !name.empty()) {
    verdict.fault = name + " has lost a number:\n" + readFile(name);
  }
  if (verdict.wroteNewCards()) {
    Replies replies = input.replies;
    replies.emplace_back("of Crystal data", "run.kdn");
    if (const packed::SetUp again = packed::setUp(replies); !again.readable) {
      verdict.fault = "the new cards cannot be read:\n" + readFile("run.kdn") + again.screen;
    }
  }
  return verdict;
}

}  // namespace talvex
