#include <gmock/gmock.h>

#include <map>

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

TEST(FudgedChanges, KeepEveryConstraintAndEveryLimit) {
  // Each start is 0.5 unless given; a shift is that of a basic variable. The values expected are
  // worked by hand: a limit takes the smallest cut of the shifts that meets it.
  const struct {
    std::string cards;
    std::map<ParameterCode, double> starts, shifts, expected;
  } cases[] = {
      // O1 SITE follows the other two, and a limit on it cuts both of their shifts alike.
      {kSiteSum + "L FUDG O1 SITE LE 0.6",
       {},
       {{kSite2, -0.2}, {kSite3, -0.1}},
       {{kSite1, 0.6}, {kSite2, 0.5 - 0.2 / 3}, {kSite3, 0.5 - 0.1 / 3}}},
      // A limit on one of the basic variables leaves the other free, and O1 SITE takes up the rest.
      {kSiteSum + "L FUDG O2 SITE GE 0.45",
       {},
       {{kSite2, -0.2}, {kSite3, -0.1}},
       {{kSite1, 0.65}, {kSite2, 0.45}, {kSite3, 0.4}}},
      // A factor on the one that follows acts on those it follows, unless they have their own.
      {kSiteSum + "L FUDG O1 SITE 0.5 O3 SITE 0.25",
       {},
       {{kSite2, -0.2}, {kSite3, -0.4}},
       {{kSite1, 0.7}, {kSite2, 0.4}, {kSite3, 0.4}}},
      {kDoubleX + "L FUDG O1 X LE 0.7", {}, {{kX2, 0.2}}, {{kX1, 0.7}, {kX2, 0.6}}},
      {kDoubleX + "L FUDG O2 X 0.5 O1 X GE 0.45", {}, {{kX2, -0.2}}, {{kX1, 0.45}, {kX2, 0.475}}},
      // From beyond a limit, a parameter tied in a fixed ratio is brought to it, and its tie with
      // it.
      {kDoubleX + "L FUDG O1 X LE 0.4", {}, {{kX2, 0.01}}, {{kX1, 0.4}, {kX2, 0.45}}},
      // One that follows several others is only kept from going further.
      {kSiteSum + "L FUDG O1 SITE LE 0.4",
       {},
       {{kSite2, -0.1}, {kSite3, 0.05}},
       {{kSite1, 0.5}, {kSite2, 0.5}, {kSite3, 0.5}}},
      {kSiteSum + "L FUDG O1 SITE LE 0.4",
       {},
       {{kSite2, 0.1}, {kSite3, -0.05}},
       {{kSite1, 0.45}, {kSite2, 0.6}, {kSite3, 0.45}}},
      // Limits that cannot both be met leave their parameters as they were.
      {kDoubleX + "L FUDG O1 X GE 0.9 O2 X LE 0.5", {}, {{kX2, 0.1}}, {{kX1, 0.5}, {kX2, 0.5}}},
  };
  for (const auto& each : cases) {
    SmallProblem problem;
    const LsqParameterTable table = problem.variablesFrom(each.cards);
    ASSERT_EQ(problem.listing.inputErrors, 0) << each.cards;
    const auto startOf = [&](const ParameterCode& code) {
      const auto found = each.starts.find(code);
      return found == each.starts.end() ? 0.5 : found->second;
    };
    std::vector<double> shifts;
    for (int basic = 0; basic < table.basicCount(); ++basic) {
      const auto found = each.shifts.find(table.codeOfBasic(basic));
      shifts.push_back(found == each.shifts.end() ? 0 : found->second);
    }
    const std::vector<double> changes = fudgedChanges(
        table, problem.fudges, shifts,
        [&](const ParameterCode& code) { return std::optional(LimitedValue{startOf(code)}); });

    std::map<ParameterCode, double> changeOfCode;
    for (const LsqParameterTable::Variable& variable : table.variables) {
      changeOfCode[variable.code] = changeOf(variable, changes);
    }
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

TEST(FudgedChanges, WithoutFudgeFactorsAreTheShifts) {
  SmallProblem problem;
  const LsqParameterTable table = problem.variablesFrom(kSiteSum);
  const std::vector<double> shifts = {0.25, -0.5};
  EXPECT_EQ(fudgedChanges(table, problem.fudges, shifts, {}), shifts);
}

}  // namespace
}  // namespace talvex
