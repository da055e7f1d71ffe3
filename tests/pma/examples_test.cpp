// The examples as they stand in examples/, each run with its own file of answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/whole_run.h"

namespace talvex {
namespace {

/// A value with which an example's counts were simulated.
struct Simulated {
  std::string name;
  double value;
  // Phase and source count from 1 and default to the first, so {"SIGM 2", 68, 2, 2} is looked up
  // for phase 2 in source 2, and {"O Z", 0.16686, 2} for phase 2 in source 1.
  int phase = 1;
  int source = 1;
};

// A test calls run() first: it leaves the run.val and newCards_ that the two checks depend on.
class Example : public testing::Test {
 protected:
  /// Runs an example whose files are called `stem`.*, and expects a fit down to the noise.
  void run(const std::string& name, const std::string& stem) {
    // Without the recursive option only the files directly in the example's folder are copied, and
    // a file that is already there makes the copy throw.
    std::filesystem::copy(std::filesystem::path(TALVEX_SOURCE_DIR) / "examples" / name, ".");
    std::ifstream answers("answers");
    std::ostringstream screen;
    ASSERT_EQ(TALVEX(answers, screen), 0) << screen.str();
    EXPECT_EQ(answers.peek(), EOF) << "an answer was left over";

    const WholeRun whole{.status = 0, .screen = screen.str(), .listing = readFile(stem + ".lis")};
    EXPECT_FALSE(whole.listed("WARNING"));
    EXPECT_NEAR(whole.total("Chi^2"), 1, 0.1);
    std::filesystem::rename(stem + ".val", "run.val");
    newCards_ = readFile(stem + ".kdn");
  }

  static void expectRecovered(const std::vector<Simulated>& values) {
    for (const Simulated& simulated : values) {
      const RefinedValue found = refinedValue(simulated.name, simulated.phase, simulated.source);
      EXPECT_NEAR(found.value, simulated.value, 3.5 * found.esd) << simulated.name;
    }
  }

  /// Checks a and c of the phase with this title on the new cards.
  void expectCell(const std::string& title, double a, double c) const {
    // The inner search finds the phase's title card and the outer one the first C card after it,
    // so each phase of a two-phase example gets its own cell. The leading newlines tie both
    // letters to the start of a line, and the title need only be how the card's text begins. If
    // either card is absent, substr throws std::out_of_range.
    std::istringstream card(
        newCards_.substr(newCards_.find("\nC ", newCards_.find("\nN " + title))));
    char letter = 0;
    std::array<double, 3> sides{};
    card >> letter >> sides[0] >> sides[1] >> sides[2];
    EXPECT_NEAR(sides[0], a, 1e-4 * a) << title;
    EXPECT_NEAR(sides[2], c, 1e-4 * c) << title;
  }

 private:
  ScratchFolder folder_;
  std::string newCards_;
};

TEST_F(Example, Fluorapatite) {
  // A fatal assertion inside run() returns only from run(), so this macro is what stops the test
  // before it looks at results that were not written.
  ASSERT_NO_FATAL_FAILURE(run("fluorapatite", "fap"));
  expectCell("Fluorapatite", 9.3973, 6.8782);
  expectRecovered({{"CA1 Z", 0.0010},
                   {"CA2 X", -0.00712},
                   {"P Y", 0.39850},
                   {"O1 X", 0.4849},
                   {"O2 Y", 0.5875},
                   {"O3 Z", 0.0705},
                   {"F ITF", 1.9},
                   {"SIGM W", 0.02},
                   {"ZERO 1", 0.03},
                   {"SCAL", 200}});
}

TEST_F(Example, CalciteWithXrays) {
  ASSERT_NO_FATAL_FAILURE(run("calcite", "cal"));
  expectCell("Calcite", 4.9896, 17.0610);
  expectRecovered({{"O X", 0.2568},
                   {"O ITF", 1.45},
                   {"PROR", 0.85},
                   {"GAMM 1", 0.05},
                   {"GAMM 2", 0.04},
                   {"SCAL", 0.6}});
}

TEST_F(Example, TwoPhasesByTimeOfFlight) {
  ASSERT_NO_FATAL_FAILURE(run("titania", "tio2"));
  expectCell("Rutile", 4.5937, 2.9587);
  expectCell("Anatase", 3.7845, 9.5143);
  expectRecovered({{"O X", 0.30478},
                   {"O Z", 0.16686, 2},
                   {"SPHA", 0.25, 2},
                   {"SIGM 2", 68, 2, 2},
                   {"PKCN 1", 12.81, 1, 2},
                   {"SCAL", 24000, 1, 2}});
}

TEST_F(Example, CorundumIntensities) {
  ASSERT_NO_FATAL_FAILURE(run("corundum", "cor"));
  expectCell("Corundum", 4.7602, 12.9933);
  expectRecovered({{"SIGX W", 0.10}, {"GAMX X", 0.04}, {"ZERO 1", -0.02}});

  std::map<std::array<int, 3>, double> extracted;
  std::istringstream lines(readFile("cor.hkl"));
  std::array<int, 3> h{};
  for (double intensity = 0, esd = 0; lines >> h[0] >> h[1] >> h[2] >> intensity >> esd;) {
    extracted[h] = intensity;
  }
  // F squared of the structure, which was simulated with a hundredth of the scale.
  const std::map<std::array<int, 3>, double> simulated = {
      {{0, 1, 2}, 4.98}, {{0, 0, 6}, 51.82}, {{1, 1, 3}, 75.06}, {{3, 0, 0}, 175.65}};
  for (const auto& [indices, squared] : simulated) {
    // An extracted 0.7506 for (1 1 3) becomes 75.06, and 6.0 either way is allowed. A reflection
    // absent from the file is inserted by operator[] as 0, which lies outside the 8% and fails.
    EXPECT_NEAR(100 * extracted[indices], squared, 0.08 * squared);
  }
}

TEST_F(Example, MagneticManganeseFluoride) {
  ASSERT_NO_FATAL_FAILURE(run("mnf2", "mnf2"));
  expectCell("Manganese", 4.8736, 3.3000);
  expectRecovered({{"MN MU", 4.6}, {"F X", 0.3049}, {"SCAL", 1000}});
}

}  // namespace
}  // namespace talvex
