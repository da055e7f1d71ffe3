#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/profile_differences.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

// Rutile in two banks of time of flight with the broadening along c* of function 3, refining the
// cell with what it correlates with: the broadening, zero points, scales, backgrounds, O X and the
// temperature factors. Each number that a variable stands for is written once, to be found.
const std::string kCards = R"(I NCYC 8 PRIN 0 PVAL 2
L SORC TF TF
L PKCN *S1 TYPE 1
L PKCN 9.01 0.31
L THE2 150
L RTYP 3 2500 9500 0.0008
L ZERO 1.5
L BACK 2 40
L PKCN *S2 TYPE 1
L PKCN 9.03 0.29
L THE2 90
L RTYP 3 3500 12500 0.0008
L ZERO -2.1
L BACK 2 30
L SCAL 90001 70001
L VARY *S1 SCAL *S2 SCAL *S1 ZERO 1 *S2 ZERO 1 *S1 BACK 1 *S2 BACK 1
**
C 4.5941 4.5941 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.41
A O 0.3051 0.3051 0 0.61
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 1 -0.3438
F O 1 0.5803
L REFI RIET
L PKFN *S1 TYPE 3
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 1500 0.5 0.4 0.2
L PKFN CANI 10 0.003
L PKFN *S2 TYPE 3
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 1500 0.5 0.4 0.2
L PKFN CANI 10 0.005
L VARY A* C* *S1 CANI 1 *S2 CANI 1 O X TI ITF O ITF
)";

/// A variable, the number on the cards that stands for it, and how the two convert.
struct Variable {
  std::string name;  ///< as run.val names it
  int source;
  std::string number;
  double step;            ///< of the number, for the differences
  bool cellSide = false;  ///< the number is a side, the variable 1 / side^2
};

const Variable kVariables[] = {
    {"A*", 1, "4.5941", 2e-4, true}, {"C*", 1, "2.959", 2e-4, true}, {"CANI 1", 1, "0.003", 2e-5},
    {"CANI 1", 2, "0.005", 2e-5},    {"ZERO 1", 1, "1.5", 0.02},     {"ZERO 1", 2, "-2.1", 0.02},
    {"SCAL", 1, "90001", 20},        {"SCAL", 2, "70001", 20},       {"BACK 1", 1, "40", 0.02},
    {"BACK 1", 2, "30", 0.02},       {"O X", 1, "0.3051", 2e-5},     {"TI ITF", 1, "0.41", 0.005},
    {"O ITF", 1, "0.61", 0.005},
};

std::string written(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

/// Counts and their esds, as simulateCounts wrote them.
void readCounts(std::vector<double>& counts, std::vector<double>& esds) {
  for (const char* file : {"s1.dat", "s2.dat"}) {
    std::istringstream lines(readFile(file));
    for (double x = 0, count = 0, esd = 0; lines >> x >> count >> esd;) {
      counts.push_back(count);
      esds.push_back(esd);
    }
  }
}

/// The inverse of a symmetric positive matrix, by Gauss-Jordan elimination.
std::vector<std::vector<double>> inverse(std::vector<std::vector<double>> a) {
  const int n = static_cast<int>(a.size());
  std::vector<std::vector<double>> b(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i) b[i][i] = 1;
  for (int i = 0; i < n; ++i) {
    const double pivot = a[i][i];
    for (int j = 0; j < n; ++j) {
      a[i][j] /= pivot;
      b[i][j] /= pivot;
    }
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      const double factor = a[k][i];
      for (int j = 0; j < n; ++j) {
        a[k][j] -= factor * a[i][j];
        b[k][j] -= factor * b[i][j];
      }
    }
  }
  return b;
}

// The esds and the minimum that the program finds are those of least squares with a Jacobian of
// central differences of its own calculate-only profiles, at the point where it converged: the
// esds agree, and a Gauss-Newton step with that Jacobian moves no variable by a tenth of its esd.
TEST(RefinedCellEsds, AreThoseOfLeastSquaresWithDifferences) {
  const ScratchFolder folder;
  simulateCounts(replaced(kCards, "L VARY A*", "L FIX A*"));
  const WholeRun run = runTalvex(kCards);
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string listing = readFile("run.lis");

  // The cards at the point of convergence, and the program's esds there in the units of the cards.
  std::string converged = kCards;
  std::vector<double> centre, programEsds;
  for (const Variable& variable : kVariables) {
    const RefinedValue refined = refinedValue(variable.name, 1, variable.source);
    ASSERT_FALSE(std::isnan(refined.value)) << variable.name;
    double value = refined.value;
    double esd = refined.esd;
    if (variable.cellSide) {
      value = 1 / std::sqrt(refined.value);
      esd = refined.esd * value * value * value / 2;
    }
    centre.push_back(value);
    programEsds.push_back(esd);
    converged = withNumber(converged, variable.number, written(value));
  }
  std::vector<double> counts, esds;
  readCounts(counts, esds);
  const std::vector<double> fitted = calculatedProfile(converged);
  ASSERT_EQ(fitted.size(), counts.size());

  const int n = static_cast<int>(std::size(kVariables));
  std::vector<std::vector<double>> jacobian;
  for (int v = 0; v < n; ++v) {
    std::string above = converged, below = converged;
    above = withNumber(converged, written(centre[v]), written(centre[v] + kVariables[v].step));
    below = withNumber(converged, written(centre[v]), written(centre[v] - kVariables[v].step));
    const std::vector<double> upper = calculatedProfile(above);
    const std::vector<double> lower = calculatedProfile(below);
    std::vector<double>& column = jacobian.emplace_back();
    for (std::size_t i = 0; i < upper.size(); ++i) {
      column.push_back((upper[i] - lower[i]) / (2 * kVariables[v].step));
    }
  }
  std::vector<std::vector<double>> normal(n, std::vector<double>(n));
  std::vector<double> gradient(n);
  double sum = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double weight = 1 / (esds[i] * esds[i]);
    const double residual = counts[i] - fitted[i];
    sum += weight * residual * residual;
    for (int a = 0; a < n; ++a) {
      gradient[a] += weight * jacobian[a][i] * residual;
      for (int b = 0; b < n; ++b) normal[a][b] += weight * jacobian[a][i] * jacobian[b][i];
    }
  }
  const std::vector<std::vector<double>> covariance = inverse(normal);
  const double chiSquared = sum / (static_cast<double>(counts.size()) - n);
  for (int a = 0; a < n; ++a) {
    SCOPED_TRACE(kVariables[a].name + " of source " + std::to_string(kVariables[a].source));
    const double esd = std::sqrt(covariance[a][a] * chiSquared);
    double step = 0;
    for (int b = 0; b < n; ++b) step += covariance[a][b] * gradient[b];
    EXPECT_NEAR(programEsds[a] / esd, 1, 0.003);
    EXPECT_LT(std::abs(step) / esd, 0.02);
  }

  // Each correlation that the listing gives, in per cent, is one of the pairs of these names.
  std::istringstream lines(listing.substr(listing.rfind("Correlations above")));
  std::string line;
  std::getline(lines, line);
  int listed = 0;
  while (std::getline(lines, line) && line.find(" - ") != std::string::npos) {
    // Words with single blanks between them; B* is tied to A*.
    const auto trimmed = [](const std::string& text) {
      std::istringstream words(text);
      std::string result;
      for (std::string word; words >> word;) result += (result.empty() ? "" : " ") + word;
      return result == "B*" ? std::string("A*") : result;
    };
    const std::string first = trimmed(line.substr(0, line.find(" - ")));
    std::string rest = trimmed(line.substr(line.find(" - ") + 3));
    const int percent = std::stoi(rest.substr(rest.find_last_of(' ') + 1));
    const std::string second = trimmed(rest.substr(0, rest.find_last_of(' ')));
    if (first == second) continue;  // A* and B*, which are one variable
    bool found = false;
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a == b || kVariables[a].name != first || kVariables[b].name != second) continue;
        // A side falls as its product rises.
        const double sign = kVariables[a].cellSide == kVariables[b].cellSide ? 1 : -1;
        const double correlation =
            sign * covariance[a][b] / std::sqrt(covariance[a][a] * covariance[b][b]);
        found = found || std::abs(100 * correlation - percent) <= 1;
      }
    }
    EXPECT_TRUE(found) << line;
    ++listed;
  }
  EXPECT_GE(listed, 3) << "C* and both CANI are correlated above 70%";
}

}  // namespace
}  // namespace talvex
