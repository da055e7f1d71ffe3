#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "support/peak_reference.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

// Refinements of counts made from the physics of a peak shape, not by the program: Pawley
// intensities of a primitive cubic cell, whose reflections up to h^2 + k^2 + l^2 = 8 have
// d-spacings of their own, a flat background, and the shape's parameters from a start away from the
// truth.

struct ShapeRefinement {
  std::string name;
  SourceType source;
  int number;
  PeakCards truth;
  PeakCards start;
  std::vector<std::pair<std::string, double>> refined;  ///< the names in run.val, and the truth
};

void PrintTo(const ShapeRefinement& row, std::ostream* out) { *out << row.name; }

constexpr double kSide = 2.9;               // of the cell, in angstroms
constexpr double kBackground = 200;         // counts
constexpr double kFlightBank = 143.610254;  // 2 theta, where 2 sin theta is the bench's 1.9

/// The area of each reflection, in counts times the abscissa: for peaks of some 10^4 counts, as in
/// a good diagram, in which a shape that is wrong by a few parts in a thousand shows.
double areaOf(SourceType source, int sumOfSquares) {
  const double scale = source == SourceType::kTimeOfFlight ? 5e6 : 2e4;
  return scale * (1 + sumOfSquares % 3) / std::sqrt(sumOfSquares);
}

struct Range {
  double from = 0;
  double to = 0;
  double step = 0;
};

Range rangeOf(SourceType source) {
  // From beyond the 100 reflection to short of the 300 and 221 pair.
  if (source == SourceType::kTimeOfFlight) return {9700, 29000, 0.0004};  // the step is dt/t
  return {24, 104, 0.02};
}

/// Writes s1.dat with the physics of the true shape at every point, and counting noise.
void simulate(const ShapeRefinement& row) {
  const auto benchOf = [&](const PeakCards& cards) {
    PeakBench bench{row.source, row.number, cards,
                    row.source == SourceType::kTimeOfFlight ? 20000.0 : 50.0};
    if (row.source == SourceType::kTimeOfFlight) {
      bench.instrument.twoSinTheta = 2 * std::sin(RADIAN(kFlightBank) / 2);
    }
    return bench;
  };
  PeakBench bench = benchOf(row.truth);
  // The windows are fixed when a run starts, and so are those of the start.
  PeakBench start = benchOf(row.start);
  const Range range = rangeOf(row.source);
  std::vector<double> points;
  for (double x = range.from; x <= range.to;) {
    points.push_back(x);
    x += row.source == SourceType::kTimeOfFlight ? range.step * x : range.step;
  }
  std::vector<double> counts(points.size(), kBackground);
  for (int n = 1; n <= 8; ++n) {
    if (n == 7) continue;  // no sum of three squares
    bench.placeAt(std::sqrt(n) / kSide);
    start.placeAt(std::sqrt(n) / kSide);
    const Window window = start.window();
    const physics::Profile profile = physicalProfile(row.source, row.number, bench);
    // Only inside the window that the run will use, so that the reach is not what is tested.
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i] >= window.low && points[i] <= window.high) {
        counts[i] += areaOf(row.source, n) * profile(points[i] - bench.peak.centre.position);
      }
    }
  }
  std::mt19937 random(7);
  std::ostringstream file;
  file.precision(9);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Twelve uniform numbers make a normal one that is the same with every standard library.
    double normal = -6;
    for (int k = 0; k < 12; ++k) normal += static_cast<double>(random()) / std::mt19937::max();
    const double esd = std::sqrt(counts[i]);
    file << points[i] << ' ' << counts[i] + normal * esd << ' ' << esd << '\n';
  }
  writeFile("s1.dat", file.str());
}

/// The cards of the start, which vary only the background and the intensities.
std::string cardsOf(const ShapeRefinement& row) {
  const Range range = rangeOf(row.source);
  std::ostringstream cards;
  cards << "I NCYC 4 PRIN 0 PVAL 2\n";
  if (row.source == SourceType::kTimeOfFlight) {
    cards << "L SORC TF\nL PKCN TYPE 1\nL PKCN 20 0\nL THE2 " << kFlightBank << "\nL RTYP 2 "
          << range.from << ' ' << range.to << ' ' << range.step << '\n';
  } else {
    cards << "L SORC CN\nL PKCN TYPE 1\nL WVLN 1.5405\nL RTYP 2 " << range.from << ' ' << range.to
          << ' ' << range.step << '\n';
  }
  cards << "L ZERO 0\nL BACK 2 " << kBackground << "\nL SCAL 1\nL VARY ALL BACK\n**\nC " << kSide
        << ' ' << kSide << ' ' << kSide << " 90 90 90\nS GRUP 221\nL REFI CAIL\n"
        << "L PKFN TYPE " << row.number << '\n';
  const ShapeDeclaration declaration = PFXX(row.source, row.number)->declare();
  for (int i = 0; i < countOf(row.start); ++i) {
    cards << "L PKFN " << declaration.parameters[i].word;
    for (const Real number : row.start[i]) cards << ' ' << number;
    cards << '\n';
  }
  cards << "L VARY ALL INTS\n";
  return cards.str();
}

const ShapeRefinement kRefinements[] = {
    // The Gaussian is exact already: the check of the rest of the comparison.
    {"Neutron1",
     SourceType::kNeutron,
     1,
     {{36, 0.03, -0.035, 0.036}},
     {{36, 0.035, -0.035, 0.03}},
     {{"SIGM U", 0.03}, {"SIGM W", 0.036}}},
    {"Neutron3",
     SourceType::kNeutron,
     3,
     {{10, 0.1, 0.5, 0.08}, {20, 0.04, 0.03}, {1, 0.03}, {0, 0}},
     {{10, 0.12, 0.5, 0.07}, {20, 0.05, 0.03}, {1, 0.025}, {0, 0}},
     {{"SIGM 1", 0.1}, {"SIGM 3", 0.08}, {"GAMM 1", 0.04}, {"HPSL 1", 0.03}}},
    {"Neutron4",
     SourceType::kNeutron,
     4,
     {{16, 0.06, -0.08, 0.05}, {30, 0.03, 0}, {0, 0.02}, {0, 0.03}},
     {{16, 0.07, -0.08, 0.045}, {30, 0.035, 0}, {0, 0.02}, {0, 0.025}},
     {{"SIGX U", 0.06}, {"SIGX W", 0.05}, {"GAMX X", 0.03}, {"DOVL 1", 0.03}}},
    {"Neutron5",
     SourceType::kNeutron,
     5,
     {{30, 0.08, 0}, {30, 0.2, 0}, {0, 0.02}, {0, 0.03}, {0, 0.6}},
     {{30, 0.09, 0}, {30, 0.18, 0}, {0, 0.02}, {0, 0.025}, {0, 0.55}},
     {{"GAM1 1", 0.08}, {"GAM2 1", 0.2}, {"DOVL 1", 0.03}, {"MULT 1", 0.6}}},
    {"Flight2",
     SourceType::kTimeOfFlight,
     2,
     {{2, 2, 0.6}, {8, 3, 2}, {8, 6, 5}, {5, 20, 30, 1}, {10, 1, 2, 0}},
     {{2, 2, 0.65}, {8, 3, 2.3}, {8, 6, 5.5}, {5, 20, 36, 1}, {10, 1, 2.4, 0}},
     {{"SWCH 2", 0.6}, {"TAUF 2", 2}, {"TAUS 2", 5}, {"SIGM 2", 30}, {"GAMM 2", 2}}},
};

class ExactPeakRefinement : public testing::TestWithParam<ShapeRefinement> {
  const ScratchFolder folder_;
};

TEST_P(ExactPeakRefinement, RecoversTheShapeOfSimulatedCounts) {
  const ShapeRefinement& row = GetParam();
  simulate(row);
  // As the guide advises, the intensities first, from a start of 1, and then the shape as well.
  const WholeRun first = runTalvex(cardsOf(row));
  ASSERT_EQ(first.status, 0) << first.screen;
  std::string vary = "L VARY";
  for (const auto& [name, truth] : row.refined) vary += ' ' + name;
  const WholeRun run =
      runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 20 PRIN 0 PVAL 2") + vary + '\n');
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(run.total("Chi^2"), 1, 0.1) << row.name;
  for (const auto& [name, truth] : row.refined) {
    const RefinedValue found = refinedValue(name);
    EXPECT_NEAR(found.value, truth, 3 * found.esd)
        << row.name << " " << name << " ends " << (found.value - truth) / found.esd
        << " esd from the truth";
  }
}

INSTANTIATE_TEST_SUITE_P(, ExactPeakRefinement, testing::ValuesIn(kRefinements),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace talvex
