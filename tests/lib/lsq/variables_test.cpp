/*
 * Checks how constraints and fixes turn parameters into variables, and how shifts and derivatives
 * pass between all variables and the basic ones. SmallProblem supplies the vocabulary and request
 * lists, to which tests add requests directly or through L cards before VARMAK builds the table.
 * SHFESD then gives a variable's shift from those of the basic variables, and RELATE carries
 * derivatives the other way.
 */
#include "lib/lsq/variables.h"

#include <gmock/gmock.h>

#include <numeric>
#include <random>

#include "lib/lsq/shifts.h"
#include "small_problem.h"

namespace talvex {
namespace {

using testing::HasSubstr;

ParameterCode atomCode(int atom, int species) { return {family::kAtom, atom, species, 1, 1}; }

TEST(StrictConstraints, AreStoredOnceAndCanBeReplacedOrDeleted) {
  SmallProblem problem;
  FixAndConstraintLists& lists = problem.requests;
  lists.ADDCON({{atomCode(2, 1), 2}, {atomCode(1, 1), 4}}, Origin::kUser);
  // This is the same relation as the one before. Terms are put in the order of their codes and
  // divided by the first coefficient, so both become 1 and 0.5. In the next request the zero term
  // drops out, which leaves a relation within atom 2.
  lists.ADDCON({{atomCode(1, 1), -2}, {atomCode(2, 1), -1}}, Origin::kUser);
  lists.ADDCON({{atomCode(1, 1), 0}, {atomCode(2, 1), 3}, {atomCode(2, 2), 3}}, Origin::kUser);
  ASSERT_EQ(lists.constraints().size(), 2U);
  EXPECT_EQ(lists.constraints()[0].terms[1].coefficient, 0.5);

  lists.REPCON({{atomCode(1, 1), 1}, {atomCode(2, 1), 7}}, Origin::kUser);
  ASSERT_EQ(lists.constraints().size(), 2U);
  EXPECT_EQ(lists.constraints()[0].terms[1].coefficient, 7);

  // Genus 0 stands for any atom. The constraint between two parameters of species 1 goes, but the
  // one that also has a term of species 2 stays, because not all its terms match.
  lists.DELCON(atomCode(0, 1));
  ASSERT_EQ(lists.constraints().size(), 1U);
  EXPECT_EQ(lists.constraints()[0].terms[1].code, atomCode(2, 2));

  // A constraint that the user asks for again outlasts the symmetry that first implied it.
  for (const int atom : {3, 4}) {
    lists.ADDCON({{atomCode(atom, 1), 1}, {atomCode(atom, 2), -1}}, Origin::kSymmetry);
  }
  lists.ADDCON({{atomCode(3, 2), 2}, {atomCode(3, 1), -2}}, Origin::kUser);
  // Symmetry implying the relation once more must not take it back from the user, or the
  // withdrawal below would remove it.
  lists.ADDCON({{atomCode(3, 1), 1}, {atomCode(3, 2), -1}}, Origin::kSymmetry);
  for (const int atom : {3, 4}) lists.withdrawSymmetry(atomCode(atom, 1), atomCode(atom, 2));
  ASSERT_EQ(lists.constraints().size(), 2U);
  EXPECT_EQ(lists.constraints()[1].terms[0].code, atomCode(3, 1));
  EXPECT_EQ(lists.constraints()[1].origin, Origin::kUser);
}

TEST(StrictConstraints, FollowFromSymmetryRelations) {
  SmallProblem problem;
  RelationChains site(3);  // 2x = y, z fixed
  RELPAR(site, 0, 2, 1, 1);
  FIXPAR(site, 2);
  problem.requests.FIXREL(site, atomCode(1, 1), Origin::kSymmetry);
  const LsqParameterTable table = problem.variablesFrom("L VARY O1 XYZ");
  ASSERT_EQ(table.variableCount(), 2);
  // The one basic variable is y with a shift of 0.2, and x follows with half of it.
  EXPECT_DOUBLE_EQ(SHFESD(table.variables[0], {{0.2}, {0.1}}, MATSET(1)).shift, 0.1);
}

TEST(Variables, ShiftsObeyEveryConstraintAndDerivativesFollowTheChainRule) {
  std::mt19937 random(7);
  const auto pick = [&](int count) { return static_cast<int>(random() % count); };
  for (int trial = 0; trial < 50; ++trial) {
    SmallProblem problem;
    for (int row = 0; row < 8; ++row) {
      const int species = 1 + pick(2);
      problem.requests.ADDCON({{atomCode(1 + pick(2), species), pick(5) - 2.0},
                               {atomCode(3 + pick(2), species), pick(5) - 2.0},
                               {atomCode(1 + pick(4), 3), pick(3) - 1.0}},
                              Origin::kUser);
    }
    const LsqParameterTable table = problem.variablesFrom("L VARY ALL XYZ\nL FIX O2 Z");
    // Twelve coordinates less the fixed one leave 11 variables, and each of the eight constraints
    // can remove at most one. Random rows may be empty or depend on others, so more can remain.
    ASSERT_GE(table.basicCount(), 11 - 8);

    LsqSolution solution{{}, std::vector<double>(table.basicCount())};
    const NormalMatrix inverse = MATSET(table.basicCount());
    for (int i = 0; i < table.basicCount(); ++i) solution.shifts.push_back(1 + pick(99));
    std::map<ParameterCode, double> shifts;
    std::vector<double> byVariable;
    double change = 0;
    for (const LsqParameterTable::Variable& variable : table.variables) {
      shifts[variable.code] = SHFESD(variable, solution, inverse).shift;
      byVariable.push_back(pick(99));
      change += byVariable.back() * shifts[variable.code];
    }
    for (const StrictConstraint& constraint : problem.requests.constraints()) {
      double sum = 0;
      for (const ConstraintTerm& term : constraint.terms) {
        // A parameter that is not varied has no entry, and the map then supplies a shift of 0, as
        // a fixed parameter needs.
        sum += term.coefficient * shifts[term.code];
      }
      EXPECT_NEAR(sum, 0, 1e-9);
    }
    // Starting from 1 and not 0 shows that RELATE overwrites the result and does not add to it.
    std::vector<double> byBasic(table.basicCount(), 1.0);
    RELATE(table, byVariable, byBasic);
    EXPECT_NEAR(std::inner_product(byBasic.begin(), byBasic.end(), solution.shifts.begin(), 0.0),
                change, 1e-7);
  }
}

TEST(Variables, AreListedWithTheirRelations) {
  SmallProblem problem;
  const LsqParameterTable table = problem.variablesFrom(
      "L RELA 1 1 O1 X 1 O2 X\nL RELA 1 1 O2 X 1 O3 X\nL RELA 1 1 O1 X 1 O3 X\n"
      "L RELA 2 2 O1 SITE 1 O2 SITE 1 O3 SITE\n"
      "L RELA 1 1 O1 Y 2 V Y\n"
      "L VARY ALL X ALL SITE ALL Y ALL INTS *P2 TFAC\nL FIX O2 Y O3 Y V Y INTS 4 INTS 6");
  PRIVAR(table, problem.vocabulary, problem.listing);
  EXPECT_EQ(problem.listed(),
            "\n       10 basic variable(s) :\n\n"
            "O2   SITE  O3   X     O3   SITE  V    X     V    SITE       INTS  1   -3     \n"
            "5          \n"
            "\n Phase  2\n"
            "     TFAC  \n"
            "\n     3 constraint(s) - relations between shifts in variables are :\n\n"
            " O2   X    = O3   X   \n"
            " O1   SITE =     -0.500 times O2   SITE +     -0.500 times O3   SITE\n"
            " O1   X    = O3   X   \n");

  // Eight variables of atoms come first: five basic ones and the dependent O1 X, O2 X and O1 SITE.
  // No Y is among them, because fixing V Y also fixes O1 Y, which is tied to it.
  EXPECT_EQ(table.variablesOf(family::kReflection, 1).first, 8);
  EXPECT_EQ(table.basicsOf(family::kReflection, 1).first, 5);
  EXPECT_EQ(table.basicsOf(family::kReflection, 1).count, 4);
  EXPECT_EQ(table.variablesOf(family::kAtom, 2).count, 0);

  // Variable 1 is O1 SITE, -0.5 times each of two basic variables with esds of 0.2, so its
  // variance is 2 x 0.25 x 0.04 = 0.02.
  const LsqSolution solution{std::vector(10, 1.0), std::vector(10, 0.2)};
  // Without correlations, as from a diagonal inverse.
  EXPECT_DOUBLE_EQ(SHFESD(table.variables[1], solution, MATSET(10)).esd, std::sqrt(0.02));
}

TEST(Variables, OnlyTheUsersRequestsCountAgainstTheLimits) {
  SmallProblem problem;
  FixAndConstraintLists& lists = problem.requests;
  const auto tie = [&](int atom, Origin origin) {
    lists.ADDCON({{atomCode(1, 10), 1}, {atomCode(atom, 10), -1}}, origin);
  };
  // These 400 atoms bring the user's fixes exactly to their limit, while as many fixes and ties
  // from symmetry go uncounted. The 200 user ties below still fit for the same reason, and one
  // more stops the run.
  for (int atom = 2; atom <= 401; ++atom) {
    lists.FIXKK(atomCode(atom, 1), Origin::kSymmetry);
    lists.FIXKK(atomCode(atom, 2), Origin::kUser);
    tie(atom, Origin::kSymmetry);
  }
  EXPECT_THROW(lists.FIXKK(atomCode(1, 2), Origin::kUser), RunStopped);
  EXPECT_THAT(problem.listed(), HasSubstr("400 on number of fix or vary requests"));
  for (int atom = 501; atom <= 700; ++atom) tie(atom, Origin::kUser);
  EXPECT_THROW(tie(701, Origin::kUser), RunStopped);

  SmallProblem large;
  large.offer({family::kReflection, family::kFirstWidth, 501, 2, 1});
  EXPECT_THROW(large.variablesFrom("L FIX *P2 ONLY"), RunStopped);
  EXPECT_THAT(large.listed(), HasSubstr("500 on number of variables in LSQ"));
}

}  // namespace
}  // namespace talvex
