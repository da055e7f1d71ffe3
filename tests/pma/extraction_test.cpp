#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "lib/numerics/real.h"
#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;
using testing::HasSubstr;

const std::string kSource = replaced(kNeutronSource, "RTYP 3", "RTYP 2");

double inverseDSquared(double h, double k, double l) {
  return (h * h + k * k) / (4.594 * 4.594) + l * l / (2.959 * 2.959);
}

/// |F|^2 of rutile as the sample cards describe it, summed over the six atoms of its cell.
double rutileIntensity(int h, int k, int l) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const double sSquared = inverseDSquared(h, k, l) / 4;
  const double centred = (h + k + l) % 2 == 0 ? 1 : -1;
  const double oxygen =
      2 * (std::cos(kTurn * 0.305 * (h + k)) + centred * std::cos(kTurn * 0.305 * (h - k)));
  return std::pow(-0.3438 * (1 + centred) * std::exp(-0.4 * sSquared) +
                      0.5803 * oxygen * std::exp(-0.6 * sSquared),
                  2);
}

/// The numbers on each line of a reflection file.
std::vector<std::vector<double>> reflectionsOf(int phase, int source = 1) {
  std::vector<std::vector<double>> reflections;
  std::istringstream lines(
      readFile("p" + std::to_string(phase) + "s" + std::to_string(source) + ".hkl"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    reflections.emplace_back(std::istream_iterator<double>(numbers),
                             std::istream_iterator<double>());
  }
  return reflections;
}

void expectRutileIntensities(int phase, int source = 1) {
  const auto reflections = reflectionsOf(phase, source);
  ASSERT_GE(reflections.size(), 10);
  for (const std::vector<double>& r : reflections) {
    const double truth = rutileIntensity(std::lround(r[0]), std::lround(r[1]), std::lround(r[2]));
    EXPECT_NEAR(r.at(3), truth, 0.01 * truth + 0.01) << r[0] << r[1] << r[2];
  }
}

/// The variances that "SIGM 49 0.03 0 0.03" gives.
void expectRisingWidths(int phase) {
  for (const std::vector<double>& r : reflectionsOf(phase)) {
    const double sineSquared = 1.9 * 1.9 * inverseDSquared(r[0], r[1], r[2]) / 4;
    EXPECT_NEAR(r.at(5), 0.03 / (1 - sineSquared), 0.001) << r[0] << r[1] << r[2];
  }
}

class Extraction : public testing::Test {
  const ScratchFolder folder_;
};

enum class Company { kAlone, kBeforeAStructure, kAfterAStructure };

struct Case {
  std::string type;
  std::string varied;
  Company company;
};

class EveryType : public Extraction, public testing::WithParamInterface<Case> {};

TEST_P(EveryType, RecoversWhatWasSimulatedAndContinuesFromItsOwnFiles) {
  const Case& test = GetParam();
  const auto withCompany = [&test](const std::string& phase, const std::string& other) {
    if (test.company == Company::kAlone) return phase;
    return test.company == Company::kBeforeAStructure ? phase + other : other + phase;
  };
  const int phase = test.company == Company::kAfterAStructure ? 2 : 1;
  const bool ownWidths = test.varied.find("SIGS") != std::string::npos;
  // Widths that rise with the angle, which the constant on the cards to be refined cannot follow.
  const std::string truePeak = ownWidths ? "SIGM 49 0.03 0 0.03" : "SIGM 49 0 0 0.04";
  simulateCounts(kSource + withCompany(replaced(kRutile, "SIGM 49 0 0 0.04", truePeak), kPericlase),
                 Noise::kNone);

  const std::string extracted = kRutileLattice + (test.type == "SAPS" ? kRutileAtoms : "") +
                                "L REFI " + test.type + "\n" + kGaussianPeak + test.varied;
  const std::string start = replaced(kSource, "BACK 2 200", "BACK 2 199") + "L VARY BACK 1\n" +
                            withCompany(extracted, kPericlase + "L VARY MG ITF\n");
  const WholeRun run = runTalvex(withInstructions(start, "I NCYC 150 PRIN 0 PVAL 2"));
  ASSERT_EQ(run.status, 0) << run.screen;
  // The map that keeps a width positive leaves it a few parts in a thousand too large.
  EXPECT_LT(run.total("R_wp"), ownWidths ? 0.15 : 0.05);
  EXPECT_NEAR(refinedValue("BACK 1").value, 200, 0.05);
  if (test.type != "SAPS") expectRutileIntensities(phase);
  if (ownWidths) expectRisingWidths(phase);

  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0"));
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_LT(again.total("R_wp"), 0.2);
  if (test.type != "SAPS") expectRutileIntensities(phase);
}

std::vector<Case> everyCase() {
  std::vector<Case> cases = {{"DILS", "", Company::kAlone}};
  for (const Company company :
       {Company::kAlone, Company::kBeforeAStructure, Company::kAfterAStructure}) {
    cases.push_back({"LEBI", "", company});
    cases.push_back({"CAIL", "L VARY ALL INTS\n", company});
    cases.push_back({"APES", "L VARY ALL INTS ALL SIGS\n", company});
    cases.push_back({"SAPS", "L VARY ALL SIGS\n", company});
  }
  return cases;
}

void PrintTo(const Case& test, std::ostream* stream) {
  *stream << test.type << std::array{"", " first", " second"}[static_cast<int>(test.company)];
}

INSTANTIATE_TEST_SUITE_P(Extraction, EveryType, testing::ValuesIn(everyCase()));

std::string rutileAs(const std::string& type) {
  return kSource + kRutileLattice + "L REFI " + type + "\n" + kGaussianPeak;
}

TEST_F(Extraction, OneCycleOfCailFindsTheIntensitiesAndZeroKeepsItsDerivative) {
  simulateCounts(kSource + kRutile, Noise::kNone);
  const std::string cards = withInstructions(rutileAs("CAIL"), "I NCYC 1") + "L VARY ALL INTS\n";
  ASSERT_EQ(runTalvex(cards).status, 0);
  expectRutileIntensities(1);
  ASSERT_EQ(runTalvex(withInstructions(cards, "I NCYC 2") + "L FUDG INTS 1 LE 0\n").status, 0);
  EXPECT_FALSE(readFile("run.lis").find("zero diagonal") != std::string::npos);
}

// A structure refined with each reflection's own width, from a start at which the first cycles
// ask some widths to fall far below zero. A cycle may take a width down by a factor of 4 at most,
// so that each keeps derivatives from which it comes back; the run then ends where one started at
// the simulated structure ends, at the width and z that were simulated.
TEST_F(Extraction, WidthsThatAreAskedToFallBelowZeroComeBack) {
  const std::string cards = R"(I NCYC 30 PRIN 0 PVAL 2
L SORC CN
L PKCN TYPE 1
L WVLN 1.5
L RTYP 3 12 70 0.05
L ZERO 0
L BACK 2 100
L SCAL 500
**
N Three atoms
C 4.00 4.08 5.50 90 90 90
S GRUP P M M M
A A 0 0 0 0.5
A B 0.5 0.5 0.5 0.5
A C 0 0 0.30 0.5
F A 1 0.50
F B 1 0.70
F C 1 0.60
L PKFN TYPE 1
L PKFN SIGM 36 0.01 -0.01 0.01
)";
  simulateCounts(cards + "L REFI RIET\n");
  const std::string saps = cards + "L REFI SAPS\nL VARY ALL SIGS C Z\n";
  const WholeRun atTruth = runTalvex(saps);
  ASSERT_EQ(atTruth.status, 0) << atTruth.screen;
  const RefinedValue expected = refinedValue("C Z");

  const WholeRun run = runTalvex(replaced(saps, "C 0 0 0.30", "C 0 0 0.28"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_FALSE(run.listed("zero diagonal"));
  EXPECT_NEAR(run.total("R_wp"), atTruth.total("R_wp"), 0.002);
  const RefinedValue z = refinedValue("C Z");
  EXPECT_NEAR(z.value, expected.value, 0.05 * expected.esd);
  EXPECT_NEAR(z.value, 0.30, 3 * z.esd);
  EXPECT_NEAR(z.esd, expected.esd, 0.01 * expected.esd);
  // The variance that the cards give, U tan^2 + V tan + W, is that of every simulated peak.
  const auto reflections = reflectionsOf(1);
  ASSERT_GE(reflections.size(), 30);
  for (const std::vector<double>& r : reflections) {
    const double d = 1 / std::sqrt(square(r[0] / 4.00) + square(r[1] / 4.08) + square(r[2] / 5.50));
    const double tangent = std::tan(std::asin(1.5 / (2 * d)));
    const double simulated = 0.01 * tangent * tangent - 0.01 * tangent + 0.01;
    EXPECT_NEAR(r.at(5), simulated, std::max(4 * r.at(6), 0.1 * simulated)) << r[0] << r[1] << r[2];
    EXPECT_GT(r.at(5), 0.2 * simulated) << r[0] << r[1] << r[2];
  }
}

// The same counts fitted apart from the program: the three atoms' peaks written out here, each a
// Gaussian of its own variance, and Gauss-Newton on those variances and C Z from the simulated
// structure, which is near the least-squares minimum. The program, started where some widths are
// asked to fall below zero, must come to the same minimum.

/// The three-atom structure of the test above, in the program's conventions: intensity of unit
/// scale times multiplicity, 1/(sin theta sin 2 theta) and the reciprocal cell volume.
struct ThreeAtomPeak {
  int h = 0;
  int k = 0;
  int l = 0;
  double position = 0;  ///< 2 theta, degrees
  double factor = 0;    ///< all but |F|^2

  double structureFactor(double z) const {
    const double sSquared = 0.25 * (square(h / 4.00) + square(k / 4.08) + square(l / 5.50));
    const double b = std::exp(-0.5 * sSquared);
    const double centred = (h + k + l) % 2 == 0 ? 1 : -1;
    return b * (0.5 + 0.7 * centred + 2 * 0.6 * std::cos(2 * std::numbers::pi * l * z));
  }
  double structureFactorByZ(double z) const {
    const double sSquared = 0.25 * (square(h / 4.00) + square(k / 4.08) + square(l / 5.50));
    return -std::exp(-0.5 * sSquared) * 2 * 0.6 * 2 * std::numbers::pi * l *
           std::sin(2 * std::numbers::pi * l * z);
  }
};

std::vector<ThreeAtomPeak> threeAtomPeaks(double scale) {
  std::vector<ThreeAtomPeak> peaks;
  for (int h = 0; h < 4; ++h) {
    for (int k = 0; k < 4; ++k) {
      for (int l = 0; l < 5; ++l) {
        const double d = 1 / std::sqrt(square(h / 4.00) + square(k / 4.08) + square(l / 5.50));
        if (h + k + l == 0 || 1.5 / (2 * d) >= 1) continue;
        const double twoTheta = 2 * std::asin(1.5 / (2 * d));
        const double degrees = twoTheta * 180 / std::numbers::pi;
        if (degrees < 12 || degrees > 70) continue;  // the range of the counts
        const int multiplicity = (h != 0 ? 2 : 1) * (k != 0 ? 2 : 1) * (l != 0 ? 2 : 1);
        const double lorentz = 1 / (std::sin(twoTheta / 2) * std::sin(twoTheta));
        peaks.push_back({h, k, l, degrees, scale * multiplicity * lorentz / (4.00 * 4.08 * 5.50)});
      }
    }
  }
  return peaks;
}

struct CountsFile {
  std::vector<double> x, counts, esd;
};

CountsFile countsOf(const std::string& name) {
  CountsFile file;
  std::istringstream lines(readFile(name));
  for (double x, y, e; lines >> x >> y >> e;) {
    file.x.push_back(x);
    file.counts.push_back(y);
    file.esd.push_back(e);
  }
  return file;
}

/// The profile of the peaks with these areas and variances on a background, each peak cut off at
/// six standard deviations of the variance that was simulated; with the derivatives by each
/// variance, then by each area.
struct Fitted {
  std::vector<double> profile;
  std::vector<std::vector<double>> derivatives;  ///< [point][variances..., areas...]
};

Fitted threeAtomProfile(const std::vector<ThreeAtomPeak>& peaks, const std::vector<double>& truth,
                        const std::vector<double>& variance, const std::vector<double>& area,
                        const std::vector<double>& x) {
  const int count = countOf(peaks);
  Fitted fitted{std::vector<double>(x.size(), 100),
                std::vector<std::vector<double>>(x.size(), std::vector<double>(2 * count))};
  for (int r = 0; r < count; ++r) {
    const double reach = 6 * std::sqrt(truth[r]);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double u = x[i] - peaks[r].position;
      if (std::abs(u) > reach) continue;
      const double v = variance[r];
      const double g = std::exp(-u * u / (2 * v)) / std::sqrt(2 * std::numbers::pi * v);
      fitted.profile[i] += area[r] * g;
      fitted.derivatives[i][r] = area[r] * g * (u * u / (2 * v * v) - 1 / (2 * v));
      fitted.derivatives[i][count + r] = g;
    }
  }
  return fitted;
}

/// Solves a * x = b by elimination with partial pivoting; a is overwritten, and so is b, with x.
void solveInPlace(std::vector<std::vector<double>>& a, std::vector<double>& b) {
  const int n = countOf(b);
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    }
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (int r = c + 1; r < n; ++r) {
      const double m = a[r][c] / a[c][c];
      for (int j = c; j < n; ++j) a[r][j] -= m * a[c][j];
      b[r] -= m * b[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int j = c + 1; j < n; ++j) b[c] -= a[c][j] * b[j];
    b[c] /= a[c][c];
  }
}

/// The least-squares minimum, its esds and its R_wp.
struct LeastSquares {
  std::vector<double> value;  ///< the variances, then z or the intensities
  std::vector<double> esd;
  double rwp = 0;
};

/// Gauss-Newton from the simulated structure over every variance, and over z or, for an extraction
/// of intensities, each reflection's |F|^2.
LeastSquares fitApart(const std::vector<ThreeAtomPeak>& peaks, const std::vector<double>& truth,
                      const CountsFile& counts, bool intensities) {
  const int count = countOf(peaks);
  const int order = count + (intensities ? count : 1);
  std::vector<double> value = truth;
  if (intensities) {
    for (const ThreeAtomPeak& peak : peaks) value.push_back(square(peak.structureFactor(0.30)));
  } else {
    value.push_back(0.30);
  }
  struct Normal {
    double sum = 0;  ///< of weighted squared differences
    std::vector<std::vector<double>> matrix;
    std::vector<double> right;
  };
  const auto normalAt = [&](const std::vector<double>& at) {
    // The areas and their derivatives by the variables after the variances.
    std::vector<double> area(count);
    std::vector<std::vector<double>> areaBy(count, std::vector<double>(order - count));
    for (int r = 0; r < count; ++r) {
      const ThreeAtomPeak& peak = peaks[r];
      if (intensities) {
        area[r] = peak.factor * at[count + r];
        areaBy[r][r] = peak.factor;
      } else {
        const double f = peak.structureFactor(at[count]);
        area[r] = peak.factor * f * f;
        areaBy[r][0] = peak.factor * 2 * f * peak.structureFactorByZ(at[count]);
      }
    }
    const Fitted model =
        threeAtomProfile(peaks, truth, std::vector(at.begin(), at.begin() + count), area, counts.x);
    Normal normal{0, std::vector(order, std::vector<double>(order)), std::vector<double>(order)};
    for (std::size_t i = 0; i < counts.x.size(); ++i) {
      std::vector<double> derivative(model.derivatives[i].begin(),
                                     model.derivatives[i].begin() + count);
      for (int a = 0; a < order - count; ++a) {
        double byArea = 0;
        for (int r = 0; r < count; ++r) byArea += model.derivatives[i][count + r] * areaBy[r][a];
        derivative.push_back(byArea);
      }
      const double w = 1 / square(counts.esd[i]);
      const double difference = counts.counts[i] - model.profile[i];
      normal.sum += w * difference * difference;
      for (int a = 0; a < order; ++a) {
        normal.right[a] += w * derivative[a] * difference;
        for (int b = 0; b < order; ++b) normal.matrix[a][b] += w * derivative[a] * derivative[b];
      }
    }
    return normal;
  };
  const auto inverseOf = [order](const Normal& normal) {
    std::vector<std::vector<double>> inverse(order, std::vector<double>(order));
    for (int c = 0; c < order; ++c) {
      std::vector<std::vector<double>> copy = normal.matrix;
      std::vector<double> unit(order);
      unit[c] = 1;
      solveInPlace(copy, unit);
      for (int r = 0; r < order; ++r) inverse[r][c] = unit[r];
    }
    return inverse;
  };
  // Gauss-Newton, each step shortened where half or a quarter of it does better: a weak
  // reflection's width otherwise goes to and fro about its minimum.
  double largestShift = 0;  // over the esd of its variable
  for (int iteration = 0; iteration < 60; ++iteration) {
    const Normal normal = normalAt(value);
    const std::vector<std::vector<double>> inverse = inverseOf(normal);
    std::vector<double> shift(order);
    for (int r = 0; r < order; ++r) {
      for (int c = 0; c < order; ++c) shift[r] += inverse[r][c] * normal.right[c];
    }
    double best = normal.sum;
    std::vector<double> next = value;
    for (const double part : {1.0, 0.5, 0.25}) {
      std::vector<double> tried = value;
      for (int r = 0; r < order; ++r) tried[r] += part * shift[r];
      const double sum = normalAt(tried).sum;
      if (sum < best) {
        best = sum;
        next = tried;
      }
    }
    largestShift = 0;
    for (int r = 0; r < order; ++r) {
      largestShift =
          std::max(largestShift, std::abs(next[r] - value[r]) / std::sqrt(inverse[r][r]));
    }
    value = next;
  }
  EXPECT_LT(largestShift, 1e-5) << "the fit written apart has not converged";
  const Normal normal = normalAt(value);
  const std::vector<std::vector<double>> inverse = inverseOf(normal);
  double observedSum = 0;
  for (std::size_t i = 0; i < counts.x.size(); ++i) {
    observedSum += square(counts.counts[i] / counts.esd[i]);
  }
  const double chiSquared = normal.sum / (countOf(counts.x) - order);
  LeastSquares found{value, {}, 100 * std::sqrt(normal.sum / observedSum)};
  for (int r = 0; r < order; ++r) found.esd.push_back(std::sqrt(inverse[r][r] * chiSquared));
  return found;
}

const std::string kThreeAtoms = R"(I NCYC 40 PRIN 0 PVAL 2
L SORC CN
L PKCN TYPE 1
L WVLN 1.5
L RTYP 3 12 70 0.05
L ZERO 0
L BACK 2 100
L SCAL 500
**
N Three atoms
C 4.00 4.08 5.50 90 90 90
S GRUP P M M M
)";
const std::string kThreeAtomSites = R"(A A 0 0 0 0.5
A B 0.5 0.5 0.5 0.5
A C 0 0 0.30 0.5
F A 1 0.50
F B 1 0.70
F C 1 0.60
)";
const std::string kThreeAtomWidths = "L PKFN TYPE 1\nL PKFN SIGM 36 0.01 -0.01 0.01\n";

struct ApartCase {
  std::string name;
  std::string type;
  /// What differs at the start from the simulated structure: the cards' text and what replaces it.
  std::vector<std::pair<std::string, std::string>> start;
};

TEST_F(Extraction, OwnWidthsComeToTheMinimumOfALeastSquaresFitWrittenApart) {
  simulateCounts(kThreeAtoms + kThreeAtomSites + kThreeAtomWidths + "L REFI RIET\n");
  const std::vector<ProfilePoint> simulated = writtenProfiles().at(0);
  const std::vector<ThreeAtomPeak> peaks = threeAtomPeaks(500);
  const int count = countOf(peaks);
  std::vector<double> truth;
  for (const ThreeAtomPeak& peak : peaks) {
    const double t = std::tan(peak.position / 2 * std::numbers::pi / 180);
    truth.push_back(0.01 * t * t - 0.01 * t + 0.01);
  }
  const CountsFile counts = countsOf("s1.dat");
  ASSERT_EQ(counts.x.size(), simulated.size());
  {
    // The peaks written out here are those that the program simulated.
    std::vector<double> area;
    for (const ThreeAtomPeak& peak : peaks)
      area.push_back(peak.factor * square(peak.structureFactor(0.30)));
    const Fitted model = threeAtomProfile(peaks, truth, truth, area, counts.x);
    for (std::size_t i = 0; i < simulated.size(); ++i) {
      ASSERT_NEAR(model.profile[i], simulated[i].calculated, 1e-4 * simulated[i].calculated)
          << simulated[i].x;
    }
  }
  const LeastSquares structure = fitApart(peaks, truth, counts, false);
  const LeastSquares extraction = fitApart(peaks, truth, counts, true);

  // From z 0.28 the first cycles ask some widths to fall far below zero; from widths eight times
  // too large or twenty times too small, to shrink or grow by large factors.
  const std::pair<std::string, std::string> fromZ = {"C 0 0 0.30", "C 0 0 0.28"};
  const std::pair<std::string, std::string> wide = {"SIGM 36 0.01 -0.01 0.01",
                                                    "SIGM 36 0.08 -0.08 0.08"};
  const std::pair<std::string, std::string> narrow = {"SIGM 36 0.01 -0.01 0.01",
                                                      "SIGM 288 0.00125 -0.00125 0.00125"};
  const ApartCase cases[] = {
      {"SAPS from z 0.28", "SAPS", {fromZ}},
      {"SAPS from wide peaks", "SAPS", {wide}},
      {"SAPS from z 0.28 and wide peaks", "SAPS", {fromZ, wide}},
      {"SAPS from narrow peaks", "SAPS", {narrow}},
      {"APES from wide peaks", "APES", {wide}},
  };
  for (const ApartCase& test : cases) {
    SCOPED_TRACE(test.name);
    const bool saps = test.type == "SAPS";
    const LeastSquares& apart = saps ? structure : extraction;
    const std::string cards = kThreeAtoms + (saps ? kThreeAtomSites : "") + kThreeAtomWidths +
                              "L REFI " + test.type + "\n" +
                              (saps ? "L VARY ALL SIGS C Z\n" : "L VARY ALL INTS ALL SIGS\n");
    std::string started = cards;
    for (const auto& [from, to] : test.start) started = replaced(started, from, to);
    const WholeRun run = runTalvex(started);
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_FALSE(run.listed("zero diagonal"));
    EXPECT_NEAR(run.total("R_wp"), apart.rwp, 0.002);
    if (saps) {
      const RefinedValue z = refinedValue("C Z");
      EXPECT_NEAR(z.value, apart.value[count], 0.05 * apart.esd[count]);
      EXPECT_NEAR(z.esd, apart.esd[count], 0.02 * apart.esd[count]);
    }
    const auto reflections = reflectionsOf(1);
    EXPECT_EQ(reflections.size(), peaks.size());
    for (const std::vector<double>& r : reflections) {
      const auto same = std::ranges::find_if(peaks, [&](const ThreeAtomPeak& peak) {
        return peak.h == r[0] && peak.k == r[1] && peak.l == r[2];
      });
      ASSERT_NE(same, peaks.end()) << r[0] << r[1] << r[2];
      const int at = static_cast<int>(same - peaks.begin());
      // The esd of a width that the counts hardly tell follows that width, which the run leaves a
      // little short of the minimum.
      for (const int i : saps ? std::vector{at} : std::vector{at, count + at}) {
        const double esd = apart.esd[i];
        const double found = i == at ? r.at(5) : r.at(3);
        const double foundEsd = i == at ? r.at(6) : r.at(4);
        EXPECT_NEAR(found, apart.value[i], 0.05 * esd) << r[0] << r[1] << r[2];
        EXPECT_NEAR(foundEsd, esd, (esd < std::abs(apart.value[i]) / 3 ? 0.02 : 0.1) * esd)
            << r[0] << r[1] << r[2];
      }
    }
  }
}

TEST_F(Extraction, PrintingChangesNoResult) {
  simulateCounts(kSource + kRutile);
  for (const std::string type : {"LEBI", "CAIL", "DILS"}) {
    const std::string cards = rutileAs(type) + "L VARY ALL CELL\n";
    runTalvex(withInstructions(cards, "I NCYC 4 PRIN 0"));
    const std::string quiet = readFile("p1s1.hkl");
    const WholeRun loud =
        runTalvex(withInstructions(cards, "I NCYC 4 PRIN 4 PRFC 4 PRPR 4 PDER 4 PRFO 4 PVAL 4"));
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(readFile("p1s1.hkl"), quiet) << type;
  }
}

TEST_F(Extraction, PrintingChangesNoWidth) {
  simulateCounts(kThreeAtoms + kThreeAtomSites + kThreeAtomWidths + "L REFI RIET\n");
  for (const std::string type : {"SAPS", "APES"}) {
    const bool saps = type == "SAPS";
    const std::string cards = replaced(kThreeAtoms, "C 4.00", "C 4.01") +
                              (saps ? replaced(kThreeAtomSites, "0.30", "0.28") : "") +
                              replaced(kThreeAtomWidths, "0.01 -0.01 0.01", "0.08 -0.08 0.08") +
                              "L REFI " + type + "\n" +
                              (saps ? "L VARY ALL SIGS C Z\n" : "L VARY ALL INTS ALL SIGS\n");
    std::remove("p1s1.hkl");  // each run starts from the cards, not from a file of widths
    ASSERT_EQ(runTalvex(withInstructions(cards, "I NCYC 6 PRIN 0")).status, 0);
    const std::string quiet = readFile("p1s1.hkl");
    std::remove("p1s1.hkl");
    const WholeRun loud =
        runTalvex(withInstructions(cards, "I NCYC 6 PRIN 4 PRFC 4 PRPR 4 PDER 4 PRFO 4 PVAL 4"));
    EXPECT_EQ(loud.status, 0) << loud.screen;
    EXPECT_EQ(readFile("p1s1.hkl"), quiet) << type;
  }
}

TEST_F(Extraction, MoreCyclesAreOfferedBeforeTheLast) {
  simulateCounts(kSource + kRutile);
  writeFile("run.kdf", withInstructions(rutileAs("LEBI"), "I NCYC 3 CYC1 5 PRIN 0"));
  std::istringstream keyboard("a\nrun\ns1\n yes\n2\nn\na\na\n");
  std::ostringstream screen;
  ASSERT_EQ(TALVEX(keyboard, screen), 0) << screen.str();
  EXPECT_THAT(screen.str(), HasSubstr("converged, continuing for ints"));
  EXPECT_THAT(screen.str(),
              HasSubstr(" More cycles (Y/N)? How many more?  >>> Starting cycle    7"));
  EXPECT_THAT(screen.str(), HasSubstr(" More cycles (Y/N)? >>> Starting cycle    9"));
  EXPECT_THAT(readFile("a.kdn"), HasSubstr("CYC1 10 "));
}

TEST_F(Extraction, ACalculateOnlyRunStaysOne) {
  for (const std::string type : {"CAIL", "APES", "LEBI", "DILS"}) {
    const WholeRun run = runTalvex(withInstructions(rutileAs(type), "I NCYC 0"));
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_FALSE(run.said("cycle    2") || run.said("Observations") || run.said("New Crystal"));
  }
}

/// A neutron diagram and a time-of-flight one, whose list runs in the opposite order.
const std::string kTwoSources =
    replaced(replaced(kSource, "SORC CN", "SORC CN TF"), "L SCAL 2000\n",
             "L PKCN *S2 TYPE 1\nL PKCN 10 0\nL THE2 90\nL RTYP 2 4200 13000 0.002\n"
             "L ZERO 0\nL BACK 2 50\nL SCAL 2000 9000\n");
// Peaks that overlap only in the second source.
const std::string kFlightPeak =
    "L PKFN *S2 TYPE 1\nL PKFN SWCH 0 0 0\nL PKFN TAUF 6 20 0\nL PKFN TAUS 6 40 0\n"
    "L PKFN SIGM 6 10000 0 0\n";

void simulateTwoSources() {
  simulateCounts(kTwoSources +
                     replaced(kRutile, "L REFI", "F *S2 TI 1 -0.3438\nF O 1 0.5803\nL REFI") +
                     kFlightPeak,
                 Noise::kNone);
}

TEST_F(Extraction, IntensityVariablesRunOnFromSourceToSource) {
  simulateTwoSources();
  for (const std::string type : {"CAIL", "APES"}) {
    const std::string cards = withInstructions(kTwoSources, "I NCYC 8 PRIN 0") + kRutileLattice +
                              "L REFI " + type + "\n" + kGaussianPeak + kFlightPeak +
                              "L VARY ALL INTS\n";
    const WholeRun run = runTalvex(cards);
    ASSERT_EQ(run.status, 0) << run.screen;
    expectRutileIntensities(1, 1);
    expectRutileIntensities(1, 2);

    const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0"));
    ASSERT_EQ(again.status, 0) << again.screen;
    EXPECT_LT(again.total("R_wp"), 0.2) << type;  // a CAIL file keeps three digits
  }
}

TEST_F(Extraction, DilsSharesIntensitiesBetweenSourcesThatRunInOppositeOrder) {
  simulateTwoSources();
  const WholeRun run =
      runTalvex(withInstructions(kTwoSources, "I NCYC 1 PRIN 0") + kRutileLattice +
                    "X DILS 0 0.001 1\nL REFI DILS\n" + kGaussianPeak + kFlightPeak,
                {{"the DILS matrix?", "y"}});
  ASSERT_EQ(run.status, 0) << run.screen;
  expectRutileIntensities(1, 1);
  expectRutileIntensities(1, 2);
  EXPECT_THAT(readFile("run.dil"),
              HasSubstr("       1        1 HKL     1     1     0     0.10000E+01"));
}

TEST_F(Extraction, DilsIsRefusedBesideAnotherPhase) {
  const WholeRun run = runTalvex(rutileAs("DILS") + kPericlase);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.said("a DILS phase must be the only phase"));
}

TEST_F(Extraction, DilsRefusesADampingCardThatItCannotUse) {
  simulateCounts(kSource + kRutile);
  const std::pair<std::string, std::string> cases[] = {
      {"X DILS 0 0.1\n", "Couldnt find 3 real numbers on X DILS card"},
      {"X DILS 0 -1 1\n", "may not be negative"},
      {"X DILS -2 0.1 1\n", "may not be negative"}};
  for (const auto& [card, message] : cases) {
    const WholeRun run = runTalvex(withInstructions(rutileAs("DILS"), "I NCYC 1") + card);
    EXPECT_EQ(run.status, 1) << card;
    EXPECT_TRUE(run.said(message)) << run.screen;
  }
}

TEST_F(Extraction, TheEigenvaluesAddUpToTheVariancesOfTheIntensities) {
  simulateCounts(kSource + kRutile);
  const WholeRun run = runTalvex(withInstructions(rutileAs("CAIL"), "I NCYC 3 PVAL 2 PREE 102") +
                                 "L VARY INTS 1 INTS 2 INTS 3\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(run.listed("Eigenvalues of normal LSQ matrix relating to INTS:"));
  const auto numberAt = [](const std::string& file, int word) {
    float number = 0;
    std::memcpy(&number, &file.at(4 * word), sizeof number);
    return number;
  };
  double variances = 0, trace = 0, eigenvalues = 0;
  for (int k = 0; k < 3; ++k) {
    variances +=
        std::pow(refinedValue("INTS " + std::to_string(k + 1)).esd, 2) / run.total("Chi^2");
    trace += numberAt(readFile("run.ihm"), 5 * k + 1 + k);
    eigenvalues += numberAt(readFile("run.eig"), 6 * k + 1);
  }
  EXPECT_NEAR(trace / variances, 1, 0.01);
  EXPECT_NEAR(eigenvalues / trace, 1, 1e-5);
}

}  // namespace
}  // namespace talvex
