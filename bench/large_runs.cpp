// Times the program on large simulated refinements. Each is run in a process of its own, so that
// the peak memory is that run's alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "support/whole_run.h"

namespace talvex {
namespace {

constexpr int kCycles = 4;

struct Problem {
  std::string type;
  int reflections;  ///< roughly
  int points;
};

/// A centrosymmetric triclinic structure in a neutron diagram from 10 to 150 degrees. The peaks
/// narrow as the reflections grow more, so that about 30 overlap whatever their number.
std::string cardsFor(const Problem& problem, bool withStructure) {
  constexpr double kReflectionsPerCubicAngstrom = 4.474;  // at this wavelength and range
  const double side = std::cbrt(problem.reflections / kReflectionsPerCubicAngstrom);
  const double sigma = 30 * 140.0 / problem.reflections / 10;
  std::ostringstream cards;
  cards << std::fixed;
  cards.precision(8);
  cards << "I NCYC " << kCycles << " PRIN 0 CONV 0\nL SORC CN\nL PKCN TYPE 1\nL WVLN 1.5\n"
        << "L RTYP 2 10 150 " << 140.0 / problem.points << "\nL ZERO 0\nL BACK 2 500 20 10 5 2\n"
        << "L SCAL 2000\nL VARY ZERO 1 ALL BACK" << (withStructure ? " SCAL" : "") << "\n**\n"
        << "C " << side * 0.9 << ' ' << side << ' ' << side / 0.9 << " 91 92 93\nS GRUP 2\n";
  if (withStructure) {
    std::mt19937 random(1);
    for (int atom = 1; atom <= 34; ++atom) {
      cards << "A C" << atom;
      for (int i = 0; i < 3; ++i)
        cards << ' ' << static_cast<double>(random()) / std::mt19937::max();
      cards << " 1\n";
    }
    cards << "F C 1 0.665\nL VARY ALL XYZT ALL CELL SIGM W\n";
  }
  cards << "L REFI " << (withStructure ? "RIET" : problem.type) << "\nL PKFN TYPE 1\n"
        << "L PKFN SIGM 25 0 0 " << sigma * sigma << '\n';
  return cards.str();
}

/// Runs `work` in a child process, and returns its peak memory in MiB; negative if it failed.
double inChildProcess(const std::function<bool()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const bool worked = work();
    std::fflush(stdout);
    _exit(worked ? 0 : 1);
  }
  int status = 1;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return status == 0 ? static_cast<double>(usage.ru_maxrss) / 1024 : -1;
}

/// A screen that notes when each cycle starts and ends.
class Stopwatch : public std::stringbuf {
 public:
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  std::vector<double> starts;
  std::vector<double> ends;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    const std::string_view line(text, size);
    if (line.starts_with(" >>> Starting")) starts.push_back(seconds());
    if (line.starts_with(" Time in seconds")) ends.push_back(seconds());
    return std::stringbuf::xsputn(text, size);
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

bool timeRefinement(const Problem& problem) {
  writeFile("run.kdf", cardsFor(problem, problem.type == "RIET"));
  Stopwatch watch;
  std::ostream screen(&watch);
  AttentiveUser user(watch, {});
  std::istream keyboard(&user);
  if (TALVEX(keyboard, screen) != 0) {
    std::puts(watch.str().c_str());
    return false;
  }
  const double whole = watch.seconds();
  double slowest = 0;
  for (int c = 0; c < kCycles; ++c) slowest = std::max(slowest, watch.ends.at(c) - watch.starts[c]);
  const std::string shown = watch.str();
  std::printf("%-5s %11td %7d %9d %9.3f %9.3f %9.3f", problem.type.c_str(),
              std::ranges::count(readFile("p1s1.hkl"), '\n'), problem.points,
              std::stoi(shown.substr(shown.rfind("   For") + 6)), watch.starts.front(), slowest,
              whole);
  return true;
}

bool measure(const Problem& problem) {
  const ScratchFolder folder;
  inChildProcess([&] {
    simulateCounts(cardsFor(problem, true));
    return true;
  });
  const double memory = inChildProcess([&] { return timeRefinement(problem); });
  std::printf(" %9.1f\n", memory);
  return memory > 0;
}

}  // namespace
}  // namespace talvex

// With arguments, only the problems of those numbers (from 1, in the order below) are run.
int main(int argc, char** argv) {
  std::vector<talvex::Problem> problems = {
      {"RIET", 2500, 25000},   {"RIET", 5000, 50000},   {"RIET", 10000, 100000},
      {"LEBI", 25000, 125000}, {"LEBI", 50000, 250000}, {"DILS", 25000, 125000},
      {"DILS", 50000, 250000},
  };
  if (argc > 1) {
    std::vector<talvex::Problem> chosen;
    for (int a = 1; a < argc; ++a) chosen.push_back(problems.at(std::stoul(argv[a]) - 1));
    problems = chosen;
  }
  std::printf("Seconds for the set-up, the slowest of %d cycles, and the whole run.\n",
              talvex::kCycles);
  std::puts("type  reflections  points variables    set-up     cycle     whole  peak MiB");
  return std::ranges::all_of(problems, talvex::measure) ? 0 : 1;
}
