#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pma/talvex.h"
#include "support/scratch_folder.h"

// Whole runs in the working folder (see ScratchFolder). The files are run.kdf, run.lis, run.kdn,
// run.val, run.pro and so on; source n has sn.dat, and phase m in source n has pmsn.hkl.
namespace talvex {

/// Answers that differ from the usual ones: a piece of the question, and the reply.
using Replies = std::vector<std::pair<std::string, std::string>>;

/// A keyboard that answers whichever question stands last on the screen.
class AttentiveUser : public std::streambuf {
 public:
  AttentiveUser(const std::stringbuf& screen, Replies replies)
      : screen_(screen), replies_(std::move(replies)) {
    const Replies usual = {{"OK? (Y/N)", "Y"},
                           {"Output file", "run.lis"},
                           {"of Crystal data", "run.kdf"},
                           {"New Crystal Data", "run.kdn"},
                           {"refined values", "run.val"},
                           {"output Profiles", "run.pro"},
                           {"for derivatives", "run.der"},
                           {"Fc Fo", "run.fou"},
                           {"absorption corr", "run.abc"},
                           {"saved Fourier", "run.sav"},
                           {"Hessian", "run.ihm"},
                           {"eigenvalues", "run.eig"},
                           {"for DILS matrix", "run.dil"},
                           {"the DILS matrix?", "N"},
                           {"More cycles", "N"},
                           {"minimum d-spacing", "0.1"}};
    replies_.insert(replies_.end(), usual.begin(), usual.end());
  }

 protected:
  int_type underflow() override {
    constexpr int kMostAnswers = 400;
    std::string_view question = screen_.view().substr(seen_);
    seen_ += question.size();
    if (question.ends_with('\n')) question.remove_suffix(1);
    question.remove_prefix(question.rfind('\n') + 1);
    // Asking again means that the answer did not do.
    const std::optional<std::string> reply = replyTo(question);
    if (!reply || question == previous_ || ++answers_ > kMostAnswers) return traits_type::eof();
    const bool askedOfEachSource =
        question.ends_with("obs file  ") || question.ends_with("magnetic reflections : ");
    previous_ = askedOfEachSource ? "" : question;
    line_ = *reply + '\n';
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_.front());
  }

 private:
  std::optional<std::string> replyTo(std::string_view question) {
    const auto has = [question](std::string_view piece) {
      return question.find(piece) != std::string_view::npos;
    };
    for (const auto& [piece, reply] : replies_) {
      if (has(piece)) return reply;
    }
    if (has("Observations file") || has("Next obs file")) {
      return "s" + std::to_string(++sources_) + ".dat";
    }
    std::string digits;
    for (const char c : question) digits += c >= '0' && c <= '9' ? std::string(1, c) : "";
    if (digits.size() != 2) return std::nullopt;
    if (has("HKL list for source")) std::swap(digits[0], digits[1]);
    return std::string("p") + digits[0] + "s" + digits[1] + ".hkl";
  }

  const std::stringbuf& screen_;
  Replies replies_;
  std::size_t seen_ = 0;
  std::string previous_;
  std::string line_;
  int sources_ = 0;
  int answers_ = 0;
};

struct RefinedValue {
  double value = std::nan("");
  double esd = std::nan("");
};

struct WholeRun {
  int status = 0;
  std::string screen;
  std::string listing;

  bool said(const std::string& text) const { return screen.find(text) != std::string::npos; }
  bool listed(const std::string& text) const { return listing.find(text) != std::string::npos; }

  /// The number of cycles that were started.
  int cycles() const {
    int count = 0;
    for (auto at = screen.find(">>>"); at != std::string::npos; at = screen.find(">>>", at + 1)) {
      ++count;
    }
    return count;
  }

  /// The Total column of the last line of statistics with this name: "R_wp", "Chi^2".
  double total(std::string name) const {
    name.resize(5, ' ');
    const std::size_t at = listing.rfind("\n " + name);
    return at == std::string::npos ? std::nan("") : std::stod(listing.substr(at + 7, 8));
  }
};

/// Runs the program on these cards.
inline WholeRun runTalvex(const std::string& cards, Replies replies = {}) {
  writeFile("run.kdf", cards);
  std::ostringstream screen;
  AttentiveUser user(*screen.rdbuf(), std::move(replies));
  std::istream keyboard(&user);
  const int status = TALVEX(keyboard, screen);
  return {status, screen.str(), readFile("run.lis")};
}

/// The latest value in run.val (which needs the PVAL item) of a parameter such as "O1 X" or "SCAL".
inline RefinedValue refinedValue(const std::string& name, int phase = 1, int source = 1) {
  RefinedValue found;
  std::istringstream lines(readFile("run.val"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 54 || line[2] != '0' + phase || line[9] != '0' + source) continue;
    std::string words;
    std::istringstream named(line.substr(13, 10));
    for (std::string word; named >> word;) words += (words.empty() ? "" : " ") + word;
    if (words == name) found = {std::stod(line.substr(27, 13)), std::stod(line.substr(41, 13))};
  }
  return found;
}

/// `text` with the first `from` replaced by `to`; throws if there is none.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

/// The cards with this I card in place of their own.
inline std::string withInstructions(const std::string& cards, const std::string& card) {
  std::string result = card + '\n';
  std::istringstream lines(cards);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("I ")) result += line + '\n';
  }
  return result;
}

struct ProfilePoint {
  double x = 0;
  double background = 0;
  double observed = 0;
  double calculated = 0;
};

/// The contents of run.pro, source by source.
inline std::vector<std::vector<ProfilePoint>> writtenProfiles() {
  std::vector<std::vector<ProfilePoint>> sources;
  std::istringstream lines(readFile("run.pro"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 48) {
      if (sources.empty() || !sources.back().empty()) sources.emplace_back();
      continue;
    }
    const auto column = [&line](int i) { return std::stod(line.substr(12 * i, 12)); };
    sources.back().push_back({column(0), column(1), column(2), column(3)});
  }
  return sources;
}

enum class Noise { kNone, kCounting };

/// Writes s1.dat, s2.dat ... with the counts that these cards calculate. Throws if they do not.
inline void simulateCounts(const std::string& cards, Noise noise = Noise::kCounting) {
  const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 0 PRIN 0 PRPR 2"));
  if (run.status != 0) throw std::runtime_error("the simulation failed:\n" + run.screen);
  std::mt19937 random(1);
  int source = 0;
  for (const std::vector<ProfilePoint>& points : writtenProfiles()) {
    std::ostringstream file;
    file.precision(9);
    for (const ProfilePoint& point : points) {
      // Twelve uniform numbers make a normal one that is the same with every standard library.
      double normal = -6;
      for (int i = 0; i < 12; ++i) normal += static_cast<double>(random()) / std::mt19937::max();
      const double esd = std::sqrt(std::max(point.calculated, 1.0));
      file << point.x << ' ' << point.calculated + (noise == Noise::kCounting ? normal * esd : 0)
           << ' ' << esd << '\n';
    }
    writeFile("s" + std::to_string(++source) + ".dat", file.str());
  }
}

}  // namespace talvex
