/*
 * Checks how symmetry limits the direction, size and phase of magnetic moments and the components
 * of k, and which of them remain variables of a fit. The tests build a MagneticPhase from a text
 * of cards, and its construction already turns the moments and writes the report. Variables takes
 * the crystal and magnetism from that phase, collects the constraints and makes the variable table
 * from them, so that values, report text and parameter numbers can be compared.
 */
#include <gmock/gmock.h>

#include "lib/magnetic/magnetic_parameters.h"
#include "magnetic_fixture.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string kMoment = "Q FM FORM MN\nQ MN MU 2 1\n";
const std::string kRightAngles = "C 4 4 4 90 90 90\n";

/// The variables of a phase in which only the defaults and the symmetry decide.
struct Variables {
  // The phase must outlive this object, which keeps a reference to its listing. The model is
  // filled first because the later calls read it, and MAGCNL must add its constraints to the
  // requests before VARMAK uses them.
  explicit Variables(MagneticPhase& phase)
      : listing(phase.console.listing), requests(vocabulary, listing) {
    model.crystal = phase.crystal;
    model.magnetism = phase.magnetism;
    model.scales.scales.resize(2);
    MAGCNL(model.magnetism, model.crystal, 1, requests, listing);
    const auto byDefault = [this](const ParameterCode& code) { return DFLTMG(model, code); };
    table = VARMAK(PARRUN(model), requests, byDefault, listing);
    VARSMG(model, table);
  }

  /// Those of the first atom; negative for one that follows others.
  std::vector<int> species() const {
    std::vector<int> found;
    for (const LsqParameterTable::Variable& variable : table.variables) {
      if (variable.code.family != family::kAtom || variable.code.genus != 1) continue;
      found.push_back(variable.relation.empty() ? variable.code.species : -variable.code.species);
    }
    return found;
  }

  // Members are initialised in this order, so the listing and the vocabulary must stay above the
  // requests built from them.
  Listing& listing;
  LsqVocabulary vocabulary;
  FixAndConstraintLists requests;
  SingleCrystalModel model;
  LsqParameterTable table;
};

TEST(MomentConstraints, ASiteTurnsTheMomentToTheNearestAllowedDirection) {
  // Species 17, 18 and 21 are theta, phi and size of the first axis. In the eighth case the mirror
  // demands y = z: the given (0.707, 0.707, 0) becomes (0.707, 0.354, 0.354), so theta is 65.905,
  // phi is 26.565, and theta follows phi. In the seventh, (0, 1, 1) can move only along x, which
  // leaves theta unchanged to first order, so phi varies alone.
  const struct {
    std::string cards, listed;
    double moment, theta, phi;
    std::vector<int> varied;
  } cases[] = {
      {"S -Y,X,Z\nA MN .1 .2 0 0\nQ MSYM 2 1\nQ MN SDIR 30 40", " None", 2, 30, 40, {17, 18, 21}},
      {"S -Y,X,Z\nA MN 0 0 0 0\nQ MSYM 2 1\nQ MN SDIR 170 40",
       " THET =   180.00 PHI  =   180.00",
       2,
       180,
       180,
       {21}},
      {"S X,Y,-Z\nA MN .1 .2 0 0\nQ MSYM 2 -1\nQ MN SDIR 70 40",
       " THET =    90.00\n",
       2,
       90,
       40,
       {18, 21}},
      // The mirror leads to the next cell, where the moments are reversed.
      {"S X,Y,-Z\nA MN .1 .2 .5 0\nQ PROP 0 0 .5\nQ MSYM 2 -1\nQ MN SDIR 70 40",
       " THET =     0.00 PHI  =     0.00",
       2,
       0,
       0,
       {21}},
      {"S X,-Y,Z\nA MN .1 0 .2 0\nQ MSYM 2 -1\nQ MN SDIR 30 170",
       " PHI  =   180.00",
       2,
       30,
       180,
       {17, 21}},
      {"S Z,X,Y\nA MN .1 .1 .1 0\nQ MSYM 2 1\nQ MN SDIR 100 -100",
       " THET =   125.26 PHI  =  -135.00",
       2,
       125.264,
       -135,
       {21}},
      {"S X,Z,Y\nA MN .1 .2 .2 0\nQ MSYM 2 -1\nQ MN SDIR 0 0",
       " THET and PHI related",
       2,
       45,
       90,
       {18, 21}},
      {"S X,Z,Y\nA MN .1 .2 .2 0\nQ MSYM 2 -1\nQ MN SDIR 90 45",
       " THET and PHI related",
       2,
       65.905,
       26.565,
       {-17, 18, 21}},
      {"S -X,-Y,-Z\nA MN 0 0 0 0\nQ MSYM -1 -1\nQ MN SDIR 30 40",
       " MU   =   0.0000 THET =     0.00 PHI  =     0.00",
       0,
       0,
       0,
       {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.cards);
    MagneticPhase phase(kRightAngles + kMoment + test.cards);
    ASSERT_TRUE(phase.accepted()) << phase.report();
    EXPECT_THAT(phase.report(), HasSubstr("magnetic moments:\n  MN  " + test.listed));
    const Variables variables(phase);
    const MomentAxis& axis = variables.model.magnetism.atoms[0].axes[0];
    // Only the direction is projected: (0, 0, 2) on the plane y = z would shrink to 1.414, yet the
    // size stays 2.
    EXPECT_EQ(axis.moment.value, test.moment);
    EXPECT_NEAR(axis.theta.value, test.theta, 1e-3);
    EXPECT_NEAR(axis.phi.value, test.phi, 1e-3);
    EXPECT_EQ(variables.species(), test.varied);
  }
}

TEST(MomentConstraints, ACentreOffTheOriginNeedsTheRightPhase) {
  // The centre takes z = 0.5 to -0.5, one cell down, where the phase is 0.2 * 360 = 72 degrees
  // less. The wave maps onto itself only if psi = 72 - psi, which 36 fulfils and 0 does not.
  const std::string cards = kRightAngles + kMoment +
                            "S -X,-Y,-Z\nA MN 0 0 .5 0\nQ STYP AMOD\nQ PROP 0 0 .2\nQ MSYM -1 1\n"
                            "Q MN SDIR 30 40\nQ MN PSI 1 ";
  EXPECT_THAT(MagneticPhase(cards + "0").report(),
              HasSubstr("centre of symmetry is not consistent with a moment on MN"));
  EXPECT_TRUE(MagneticPhase(cards + "36").accepted());
}

// The twofold axis along y reverses k, so the cosine part must be kept and the sine part reversed.
// That ties the major axis to y and leaves the minor axis its theta in the xz plane.
TEST(MomentConstraints, AnAxisThatReversesKHoldsOnlyTheMajorAxisOfAHelix) {
  MagneticPhase phase(kRightAngles + kMoment +
                      "S -X,Y,-Z\nA MN 0 .1 0 0\nQ STYP HELI\nQ PROP 0 0 .2\nQ MSYM 2 1\n"
                      "Q MN SDIR 90 90 60 0\nQ MN PSI 1 0");
  EXPECT_EQ(phase.magnetism.atoms[0].axes[1].theta.value, 60);
  EXPECT_THAT(Variables(phase).species(), ElementsAre(19, 21, 22));
}

TEST(MomentConstraints, TheAxesOfAHelixBecomeAndStayPerpendicular) {
  MagneticPhase phase(kRightAngles + kMoment +
                      "S -X,-Y,Z\nA MN .1 .2 .3 0\nQ STYP HELI\nQ PROP 0 0 .2\n"
                      "Q NSYM 2 1 0 0 0 1 0 0 0 1\nQ MN SDIR 90 0 90 80\nQ MN PSI 1 0 2 40");
  // The given axes are 80 degrees apart, and cos 80 = 0.1736.
  EXPECT_THAT(phase.report(),
              HasSubstr("Axes of MN helix not perpendicular: scalar product =   0.1736"));
  Variables variables(phase);
  SingleCrystalModel& model = variables.model;
  auto& [major, minor] = model.magnetism.atoms[0].axes;
  EXPECT_NEAR(minor.phi.value, 90, 1e-4);
  EXPECT_THAT(variables.species(), ElementsAre(14, 17, -18, 19, 20, 21, 22));
  EXPECT_EQ(model.temperatureFactor.value.variable, 0);
  EXPECT_EQ(model.scales.scales[1].variable, 2);
  // Two scales and the seven variables of the atom come to 9.
  EXPECT_EQ(minor.moment.variable, 9);

  // Theta passes 180 and comes back at the other end of its range.
  ShiftControl shift;
  shift.code = {family::kAtom, 1, family::thetaSpecies(0), 1, 1};
  shift.shift = 110;
  DOMAG::shift(model.magnetism, shift);
  EXPECT_EQ(shift.newValue, -160);
  minor.theta.value = 70;
  // With the major axis at theta -160 and the minor at 70, the scalar product is about -0.32 until
  // the relation is made anew for these angles.
  DOMAG::remakeVariables(model, variables.requests, variables.table, variables.listing);
  EXPECT_NEAR(SCALPR(major.direction().unit, minor.direction().unit), 0, 1e-6);
  EXPECT_EQ(variables.table.variableCount() - variables.table.basicCount(), 1);
}

TEST(MomentConstraints, KStaysOnItsSymmetryElement) {
  MagneticPhase phase(cellCardFor(191) + "S GRUP 191\nA MN 0 0 0 0");
  Listing& listing = phase.console.listing;
  // The requests are new for each k, so constraints from one call cannot reach the next.
  const auto variablesAt = [&](const Vec3& k) {
    const LsqVocabulary vocabulary;
    FixAndConstraintLists requests(vocabulary, listing);
    PROPAG::relate(PROPER(phase.crystal.symmetry, k, listing), phase.crystal.symmetry, 1, requests);
    const ParameterCode codes[] = {{1, 1, 11, 1, 1}, {1, 1, 12, 1, 1}, {1, 1, 13, 1, 1}};
    return VARMAK(
        codes, requests, [](const ParameterCode&) { return true; }, listing);
  };
  EXPECT_EQ(variablesAt({0, 0, 0.5}).basicCount(), 0);
  EXPECT_EQ(variablesAt({0.1, 0.25, 0.3}).basicCount(), 3);
  EXPECT_EQ(variablesAt({0, 0, 0.2}).codeOfBasic(0).species, 13);
  const LsqParameterTable line = variablesAt({0.2, -0.1, 0});
  ASSERT_EQ(line.basicCount(), 1);
  // On this line the first component is -2 times the second: 0.2 = -2 * -0.1.
  EXPECT_NEAR(line.variables[0].relation.at(0).coefficient, -2, 1e-9);
}

}  // namespace
}  // namespace talvex
