#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/profile_differences.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

const std::vector<std::string> kSections = {"SOURCES", "PHASE"};

using Cell = std::array<double, 6>;  // a, b, c in A, alpha, beta, gamma in degrees

// A* to F*, the elements of the inverse of the direct metric, written here from the metric itself.
std::array<double, 6> reciprocalProducts(const Cell& cell) {
  const double radian = std::numbers::pi / 180;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * radian), cb = std::cos(cell[4] * radian),
               cg = std::cos(cell[5] * radian);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                          {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  const auto cofactor = [&](int i, int j) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    return (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
  };
  return {cofactor(0, 0), cofactor(1, 1), cofactor(2, 2),
          cofactor(1, 2), cofactor(0, 2), cofactor(0, 1)};
}

std::vector<double> derivativesOf(const std::string& cards, const std::string& variable) {
  const WholeRun run = runTalvex(cardsVarying(cards, kSections, {"PHASE", variable, "", 0}));
  EXPECT_EQ(run.status, 0) << run.screen;
  std::vector<double> analytic;
  std::istringstream file(readFile("run.der"));
  for (double x = 0, derivative = 0; file >> x >> derivative;) analytic.push_back(derivative);
  return analytic;
}

// On oblique axes the cell constants each move several of A* to F*. The derivatives by the free
// products, taken together by how each constant moves them, must give the differences of profiles
// calculated with that constant moved: so each of D*, E* and F* is checked, through the
// reciprocal volume, |F| and the widths, with no other figure of the program's own.
void expectObliqueDerivatives(const std::string& cards, const Cell& cell,
                              const std::vector<int>& freeProducts,
                              const std::vector<int>& constants, double tolerance) {
  simulateCounts(cardsVarying(cards, kSections, {}), Noise::kNone);
  std::vector<std::vector<double>> byProduct(6);
  for (int i : freeProducts) {
    byProduct[i] = derivativesOf(cards, std::string(1, "ABCDEF"[i]) + "*");
  }
  const std::string fixed = cardsVarying(cards, kSections, {});
  for (int p : constants) {
    SCOPED_TRACE(p);
    const double step = p < 3 ? 1e-4 : 0.002;
    Cell above = cell, below = cell;
    // The word of a side stands for every side that symmetry makes equal to it.
    for (int q = 0; q < 6; ++q) {
      if (q == p || (p < 3 && q < 3 && cell[q] == cell[p])) {
        above[q] += step;
        below[q] -= step;
      }
    }
    const auto high = reciprocalProducts(above), low = reciprocalProducts(below);
    std::vector<double> analytic(byProduct[freeProducts[0]].size(), 0.0);
    for (int i : freeProducts) {
      ASSERT_EQ(byProduct[i].size(), analytic.size());
      const double rate = (high[i] - low[i]) / (2 * step);
      for (std::size_t j = 0; j < analytic.size(); ++j) analytic[j] += byProduct[i][j] * rate;
    }
    std::ostringstream number;
    number.precision(6);
    number << std::fixed << cell[p];
    std::string text = number.str();
    while (text.back() == '0') text.pop_back();
    double value = cell[p];
    EXPECT_TRUE(matchesDifferences(
        analytic, value, step, [&] { return profileWith(fixed, text, value); }, tolerance));
  }
}

const std::string kTriclinic = R"(I NCYC 1 PRIN 0 PDER 2
L SORC CN TF
L PKCN *S1 TYPE 1
L WVLN 1.9113
L RTYP 3 20 120 0.04
L WGHT 1
L ZERO 0.02
L BACK 2 100
L PKCN *S2 TYPE 1
L PKCN 9.01 0.31
L THE2 150
L RTYP 3 4000 12000 0.001
L WGHT 1
L ZERO 0
L BACK 2 40
L SCAL 9001 70001
L VARY SOURCES
**
C 5.1237 6.0211 7.3093 81.37 97.21 103.49
S GRUP P -1
A CU 0.13 0.27 0.36 0.4
A O 0.31 0.62 0.11 0.7
F *S1 CU 1 0.7718
F O 1 0.5803
F *S2 CU 1 0.7718
F O 1 0.5803
L REFI RIET
L TFAC TYPE 1 0.35
L EXTN TYPE 1 12.5
L PROR TYPE 1 0.85 1 1 0
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.1 -0.06 0.02
L PKFN *S2 TYPE 3
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 1500 0.5 0.4 0.2
L PKFN CANI 20 0.003
L VARY PHASE
)";

TEST(ObliqueCellDerivatives, TriclinicAreThoseOfTheWholeProfile) {
  const ScratchFolder folder;
  expectObliqueDerivatives(kTriclinic, {5.1237, 6.0211, 7.3093, 81.37, 97.21, 103.49},
                           {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 3e-4);
}

const std::string kMagnetic = R"(I NCYC 1 PRIN 0 PDER 2
L SORC CN TF
L PKCN *S1 TYPE 1
L WVLN 2.4
L RTYP 3 8 90 0.05
L WGHT 1
L ZERO 0
L BACK 2 200
L PKCN *S2 TYPE 1
L PKCN 9.01 0.31
L THE2 150
L RTYP 3 3000 16000 0.0008
L WGHT 1
L ZERO 0
L BACK 2 50
L SCAL 9000 60000
L VARY SOURCES
**
C 4.1237 4.7211 5.3093 86.37 96.21 93.49
S GRUP P -1
A MN 0.11 0.07 0.21 0.3
F *S1 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
F *S2 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
Q STYP AMOD
Q PROP 0.0501 0 0.2301
Q NSYM -1 1 0 0 0 1 0 0 0 1
Q MNM FORM MN
Q MN MU 3.01
Q MN SDIR 60 20
Q MN PSI 1 0 -1 70.5
L REFI RIET
L PROR TYPE 1 0.85 1 1 0
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.03 -0.04 0.06
L PKFN *S2 TYPE 12
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 300 0.5 0.4 0.2
L PKFN MSIG 20 90 40 5
L PKFN MGAM 300 1 0.6 0.1
L VARY PHASE
)";

// A second phase in both sources, whose peaks overlap those of the first: the first phase's cell
// moves only its own.
TEST(ObliqueCellDerivatives, ASecondPhaseKeepsItsOwnPeaks) {
  const std::string second = R"(**
C 5.4645 5.4645 5.4645 90 90 90
S GRUP 225
A CA 0 0 0 0.6
A F 0.25 0.25 0.25 0.8
F *S1 CA 1 0.47
F F 1 0.5654
F *S2 CA 1 0.47
F F 1 0.5654
L REFI RIET
L SPHA 0.3
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.1 -0.06 0.02
L PKFN *S2 TYPE 1
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
)";
  const ScratchFolder folder;
  expectObliqueDerivatives(kTriclinic + second, {5.1237, 6.0211, 7.3093, 81.37, 97.21, 103.49},
                           {0, 1, 2, 3, 4, 5}, {0, 4}, 3e-4);
}

// A few single points of time of flight, where a window's edge crosses a point as the cell moves,
// set the tolerance.
TEST(ObliqueCellDerivatives, MagneticTriclinicAreThoseOfTheWholeProfile) {
  const ScratchFolder folder;
  expectObliqueDerivatives(kMagnetic, {4.1237, 4.7211, 5.3093, 86.37, 96.21, 93.49},
                           {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 5e-4);
}

// A hexagonal cell refines one variable, which the derivatives file gives as F*, with A* = B* = 2
// F*.
TEST(ObliqueCellDerivatives, TiedBySymmetry) {
  const struct {
    std::string cell, group;
    Cell constants;
    std::vector<int> products, varied;
  } cells[] = {
      {"C 3.2137 3.2137 5.2093 90 90 120",
       "P 63/M M C",
       {3.2137, 3.2137, 5.2093, 90, 90, 120},
       {5, 2},
       {0, 2}},
      {"C 5.1237 5.1237 5.1237 90 90 90",
       "F M -3 M",
       {5.1237, 5.1237, 5.1237, 90, 90, 90},
       {0},
       {0}},
  };
  for (const auto& each : cells) {
    SCOPED_TRACE(each.group);
    std::string cards =
        replaced(kTriclinic, "C 5.1237 6.0211 7.3093 81.37 97.21 103.49", each.cell);
    cards = replaced(cards, "S GRUP P -1", "S GRUP " + each.group);
    const ScratchFolder folder;
    expectObliqueDerivatives(cards, each.constants, each.products, each.varied, 3e-4);
  }
}

TEST(ObliqueCellDerivatives, DirectionalWidthsTriclinic) {
  const std::string common = R"(L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
)";
  const struct {
    int number;
    std::string widths;
  } shapes[] = {
      {5,
       "L PKFN GAMM 1500 0.5 0.4 0.2\nL PKFN ESIG 0 20 6\nL PKFN SHFT 0 2 4\nL PKFN SIZE 0 0.6\n"},
      {6, "L PKFN GAMM 1500 1 0.8 1.2 0.3 -0.2 0.5\n"},
      {8, "L PKFN GSTR 1500 1 2 1.5 0.4 0.3 0.2\nL PKFN GPSZ 1500 0.5 0.3 0.8 0.1 0.2 0.3\n"},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.number);
    std::string cards = kTriclinic.substr(0, kTriclinic.find("L PKFN *S2"));
    cards += "L PKFN *S2 TYPE " + std::to_string(shape.number) + "\n" + common + shape.widths +
             "L VARY PHASE\n";
    const ScratchFolder folder;
    expectObliqueDerivatives(cards, {5.1237, 6.0211, 7.3093, 81.37, 97.21, 103.49},
                             {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 3e-4);
  }
}
}  // namespace
}  // namespace talvex
