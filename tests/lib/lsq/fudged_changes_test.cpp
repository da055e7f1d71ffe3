#include <gmock/gmock.h>

#include <array>
#include <map>
#include <random>

#include "lib/lsq/shifts.h"
#include "small_problem.h"

namespace talvex {
namespace {

ParameterCode atomCode(int atom, int species) { return {family::kAtom, atom, species, 1, 1}; }

const ParameterCode kX1 = atomCode(1, family::kFirstCoordinate);
const ParameterCode kX2 = atomCode(2, family::kFirstCoordinate);
const ParameterCode kSite1 = atomCode(1, family::kOccupancy);
const ParameterCode kSite2 = atomCode(2, family::kOccupancy);
const ParameterCode kSite3 = atomCode(3, family::kOccupancy);

const std::string kSiteSum =
    "L VARY O1 SITE O2 SITE O3 SITE\nL RELA 2 1 O1 SITE 1 O2 SITE 1 O3 SITE\n";
// O1 X moves twice as far as O2 X.
const std::string kDoubleX = "L VARY O1 X O2 X\nL RELA 1 1 O1 X 2 O2 X\n";
const std::string kEqualX = "L VARY O1 X O2 X\nL RELA 1 1 O1 X 1 O2 X\n";

/// The changes of every variable from the changes of the basic variables.
std::map<ParameterCode, double> changesOfCodes(const LsqParameterTable& table,
                                               const std::vector<double>& changes) {
  std::map<ParameterCode, double> changeOfCode;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    changeOfCode[variable.code] = changeOf(variable, changes);
  }
  return changeOfCode;
}

std::vector<double> shiftsOf(const LsqParameterTable& table,
                             const std::map<ParameterCode, double>& byCode) {
  std::vector<double> shifts;
  for (int basic = 0; basic < table.basicCount(); ++basic) {
    const auto found = byCode.find(table.codeOfBasic(basic));
    shifts.push_back(found == byCode.end() ? 0 : found->second);
  }
  return shifts;
}

TEST(FudgedChanges, KeepEveryConstraintAndEveryLimit) {
  // Each start is 0.5 unless given; a shift is that of a basic variable. The values expected are
  // worked by hand: the limits take the nearest changes of the basic variables that meet them all.
  const struct {
    std::string cards;
    std::map<ParameterCode, double> starts, shifts, expected;
  } cases[] = {
      // O1 SITE follows the other two: a limit on it moves both back alike, along the normal of
      // the line O2 + O3 = -0.1 in the
      // shifts.
      {kSiteSum + "L FUDG O1 SITE LE 0.6",
       {},
       {{kSite2, -0.2}, {kSite3, -0.1}},
       {{kSite1, 0.6}, {kSite2, 0.4}, {kSite3, 0.5}}},
      // A limit on one of the basic variables leaves the other free, and O1 SITE takes up the rest.
      {kSiteSum + "L FUDG O2 SITE GE 0.45",
       {},
       {{kSite2, -0.2}, {kSite3, -0.1}},
       {{kSite1, 0.65}, {kSite2, 0.45}, {kSite3, 0.4}}},
      // A factor on the one that follows acts on those it follows, unless they have their own; an
      // explicit factor of 1 on a basic variable is its own.
      {kSiteSum + "L FUDG O1 SITE 0.5 O3 SITE 0.25",
       {},
       {{kSite2, -0.2}, {kSite3, -0.4}},
       {{kSite1, 0.7}, {kSite2, 0.4}, {kSite3, 0.4}}},
      {kSiteSum + "L FUDG O1 SITE 0.5 O3 SITE 1.0",
       {},
       {{kSite2, -0.2}, {kSite3, -0.4}},
       {{kSite1, 1.0}, {kSite2, 0.4}, {kSite3, 0.1}}},
      {kDoubleX + "L FUDG O1 X LE 0.7", {}, {{kX2, 0.2}}, {{kX1, 0.7}, {kX2, 0.6}}},
      {kDoubleX + "L FUDG O2 X 0.5 O1 X GE 0.45", {}, {{kX2, -0.2}}, {{kX1, 0.45}, {kX2, 0.475}}},
      // From beyond a limit, a parameter is brought to it, and those tied to it with it.
      {kDoubleX + "L FUDG O1 X LE 0.4", {}, {{kX2, 0.01}}, {{kX1, 0.4}, {kX2, 0.45}}},
      {kSiteSum + "L FUDG O1 SITE LE 0.4",
       {},
       {{kSite2, -0.1}, {kSite3, 0.05}},
       {{kSite1, 0.4}, {kSite2, 0.475}, {kSite3, 0.625}}},
      // Limits that meet, and sides of two limits that lie parallel, through a tie of equal
      // shifts: the tighter holds, or the one point that meets both.
      {"L VARY O1 X O2 X\nL FUDG O1 X GE 0.6 LE 0.6", {}, {{kX1, 0.2}}, {{kX1, 0.6}, {kX2, 0.5}}},
      {kEqualX + "L FUDG O1 X LE 0.6 O2 X LE 0.59", {}, {{kX2, 0.3}}, {{kX1, 0.59}, {kX2, 0.59}}},
      {kEqualX + "L FUDG O1 X GE 0.6 O2 X LE 0.6", {}, {{kX2, -0.3}}, {{kX1, 0.6}, {kX2, 0.6}}},
      // Two limits that hold together, through 2 O1 = O2 + O3 in the shifts: O2 is taken up to
      // 0.6, and O3 down just as far as O1's limit needs.
      {"L VARY O1 ITF O2 ITF O3 ITF\nL RELA 2 2 O1 ITF -1 O2 ITF -1 O3 ITF\n"
       "L FUDG O2 ITF GE 0.6 O1 ITF LE 0.72",
       {{atomCode(1, family::kIsotropicB), 0.7},
        {atomCode(2, family::kIsotropicB), 0.5},
        {atomCode(3, family::kIsotropicB), 1.2}},
       {},
       {{atomCode(1, family::kIsotropicB), 0.72},
        {atomCode(2, family::kIsotropicB), 0.6},
        {atomCode(3, family::kIsotropicB), 1.14}}},
  };
  for (const auto& each : cases) {
    SmallProblem problem;
    const LsqParameterTable table = problem.variablesFrom(each.cards);
    ASSERT_EQ(problem.listing.inputErrors, 0) << each.cards;
    const auto startOf = [&](const ParameterCode& code) {
      const auto found = each.starts.find(code);
      return found == each.starts.end() ? 0.5 : found->second;
    };
    const FudgedChanges fudged = fudgedChanges(
        table, problem.fudges, shiftsOf(table, each.shifts),
        [&](const ParameterCode& code) { return std::optional(LimitedValue{startOf(code)}); });
    EXPECT_TRUE(fudged.unheld.empty()) << each.cards;

    const std::map<ParameterCode, double> changeOfCode = changesOfCodes(table, fudged.changes);
    for (const auto& [code, expected] : each.expected) {
      EXPECT_NEAR(startOf(code) + changeOfCode.at(code), expected, 1e-12) << each.cards;
    }
    for (const StrictConstraint& constraint : problem.requests.constraints()) {
      double sum = 0;
      for (const ConstraintTerm& term : constraint.terms) {
        sum += term.coefficient * changeOfCode.at(term.code);
      }
      EXPECT_NEAR(sum, 0, 1e-12) << each.cards;
    }
  }
}

/// The nearest point to `wanted` that meets every a.x >= b, found by trying every set of at most
/// two of them as equalities (the nearest point lies on the face that some such set makes); none
/// when no point meets them all.
std::optional<std::array<double, 2>> nearestByTrial(
    const std::array<double, 2>& wanted,
    const std::vector<std::pair<std::array<double, 2>, double>>& sides) {
  const auto meetsAll = [&](const std::array<double, 2>& x) {
    return std::all_of(sides.begin(), sides.end(), [&](const auto& side) {
      return side.first[0] * x[0] + side.first[1] * x[1] >= side.second - 1e-9;
    });
  };
  std::vector<std::array<double, 2>> candidates{wanted};
  for (const auto& [a, b] : sides) {
    const double norm2 = a[0] * a[0] + a[1] * a[1];
    if (norm2 == 0) continue;
    const double excess = (a[0] * wanted[0] + a[1] * wanted[1] - b) / norm2;
    candidates.push_back({wanted[0] - excess * a[0], wanted[1] - excess * a[1]});
  }
  for (const auto& [a, b] : sides) {
    for (const auto& [c, d] : sides) {
      const double det = a[0] * c[1] - a[1] * c[0];
      if (std::abs(det) < 1e-12) continue;
      candidates.push_back({(b * c[1] - a[1] * d) / det, (a[0] * d - b * c[0]) / det});
    }
  }
  std::optional<std::array<double, 2>> best;
  const auto distance = [&](const std::array<double, 2>& x) {
    return std::hypot(x[0] - wanted[0], x[1] - wanted[1]);
  };
  for (const auto& x : candidates) {
    if (meetsAll(x) && (!best || distance(x) < distance(*best))) best = x;
  }
  return best;
}

TEST(FudgedChanges, AreTheNearestThatMeetEveryLimit) {
  // O1 SITE follows O2 and O3, with a limit on each of the three, drawn at random.
  std::mt19937 random(20);
  std::uniform_real_distribution<double> uniform(0, 1);
  int feasible = 0;
  int infeasible = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double starts[] = {uniform(random), uniform(random), uniform(random)};
    std::string fudges = "L FUDG";
    std::vector<std::pair<std::array<double, 2>, double>> sides;
    // Along the basic variables O2 and O3, each site's change.
    const std::array<double, 2> along[] = {{-1, -1}, {1, 0}, {0, 1}};
    for (int atom = 0; atom < 3; ++atom) {
      const double limit = uniform(random);
      const bool lower = uniform(random) < 0.5;
      fudges += " O" + std::to_string(atom + 1) + " SITE " + (lower ? "GE " : "LE ") +
                std::to_string(limit);
      const double value = std::stod(std::to_string(limit));
      const double sign = lower ? 1 : -1;
      sides.push_back(
          {{sign * along[atom][0], sign * along[atom][1]}, sign * (value - starts[atom])});
    }
    const std::array<double, 2> shifts = {uniform(random) - 0.5, uniform(random) - 0.5};

    SmallProblem problem;
    const LsqParameterTable table = problem.variablesFrom(kSiteSum + fudges);
    ASSERT_EQ(problem.listing.inputErrors, 0) << fudges;
    const FudgedChanges fudged = fudgedChanges(
        table, problem.fudges, shiftsOf(table, {{kSite2, shifts[0]}, {kSite3, shifts[1]}}),
        [&](const ParameterCode& code) {
          return std::optional(LimitedValue{starts[code.genus - 1]});
        });
    const std::optional<std::array<double, 2>> expected = nearestByTrial(shifts, sides);
    if (!expected) {
      ++infeasible;
      EXPECT_FALSE(fudged.unheld.empty()) << fudges;
      continue;
    }
    ++feasible;
    ASSERT_TRUE(fudged.unheld.empty()) << fudges;
    const std::map<ParameterCode, double> changes = changesOfCodes(table, fudged.changes);
    EXPECT_NEAR(changes.at(kSite2), (*expected)[0], 1e-9) << fudges;
    EXPECT_NEAR(changes.at(kSite3), (*expected)[1], 1e-9) << fudges;
  }
  EXPECT_GT(feasible, 100);
  EXPECT_GT(infeasible, 10);
}

TEST(FudgedChanges, LimitsThatCannotAllHoldKeepTheFirstAndNameTheRest) {
  // 1 O1 X = 2 O2 X in the shifts: O1 X at 0.9 or more needs O2 X at 0.7 or more.
  SmallProblem problem;
  const LsqParameterTable table =
      problem.variablesFrom(kDoubleX + "L FUDG O1 X GE 0.9 O2 X LE 0.5");
  const FudgedChanges fudged =
      fudgedChanges(table, problem.fudges, shiftsOf(table, {{kX2, 0.1}}),
                    [](const ParameterCode&) { return std::optional(LimitedValue{0.5}); });
  EXPECT_THAT(fudged.unheld, testing::ElementsAre(kX2));
  const std::map<ParameterCode, double> changes = changesOfCodes(table, fudged.changes);
  EXPECT_NEAR(0.5 + changes.at(kX1), 0.9, 1e-12);
  EXPECT_NEAR(0.5 + changes.at(kX2), 0.7, 1e-12);
}

TEST(FudgedChanges, InTheMeasureOfTheCovariancesMoveTheOthersToTheirBestWithTheLimitHeld) {
  // Least squares with O1 X held moves O2 X by its regression on O1 X, cov / var(O1 X) per unit
  // that O1 X is held back: from 0.5 + 0.1 to 0.5 + 0.1 + (0.5 / 1) (0.1 - 0.3) = 0.5.
  SmallProblem problem;
  const LsqParameterTable table = problem.variablesFrom("L VARY O1 X O2 X\nL FUDG O1 X LE 0.6");
  ASSERT_EQ(table.basicCount(), 2);
  const auto isFirst = [&](int basic) { return table.codeOfBasic(basic) == kX1; };
  const FudgedChanges fudged = fudgedChanges(
      table, problem.fudges, shiftsOf(table, {{kX1, 0.3}, {kX2, 0.1}}),
      [](const ParameterCode&) { return std::optional(LimitedValue{0.5}); },
      [&](int i, int j) { return i != j       ? 0.5
                                 : isFirst(i) ? 1.0
                                              : 2.0; });
  EXPECT_TRUE(fudged.unheld.empty());
  const std::map<ParameterCode, double> changes = changesOfCodes(table, fudged.changes);
  EXPECT_NEAR(0.5 + changes.at(kX1), 0.6, 1e-12);
  EXPECT_NEAR(0.5 + changes.at(kX2), 0.5, 1e-12);
}

TEST(FudgedChanges, WithoutFudgeFactorsAreTheShifts) {
  SmallProblem problem;
  const LsqParameterTable table = problem.variablesFrom(kSiteSum);
  const std::vector<double> shifts = {0.25, -0.5};
  EXPECT_EQ(fudgedChanges(table, problem.fudges, shifts, {}).changes, shifts);
}

}  // namespace
}  // namespace talvex
