/*
 * Compares the derivatives of magnetic scattering from LMCALC with finite differences of FMCALC
 * for several kinds of magnetic structure, and checks the diagnostic listing against a value
 * worked out by hand. MagneticPhase takes the cards through the set-up, after which the tests
 * number variables directly in the atoms. The last test covers which reflections are satellites
 * and how their spacings depend on the propagation vector.
 */
#include "lib/magnetic/magnetic_structure_factor.h"

#include <gmock/gmock.h>

#include "lib/magnetic/satellites.h"
#include "magnetic_fixture.h"
#include "support/derivative_check.h"

namespace talvex {
namespace {

const std::string kTwoAtoms = R"(C 4.3 4.3 5.6 90 90 90
A MN 0.12 0.31 0.2 0.4 0.9
A O 0.3 0.1 0.1 0
A MN2 0.41 0.07 0.33 0
T MN2 2 0.6 0.4 0.5 0.1 -0.1 0.2
F O 1 0.58
Q FM FORM MN MN2
Q MN MU 3 2
Q MN SDIR 50 20 90 110
Q MN2 MU 1.5 -1
Q MN2 SDIR 120 -70 30 -70
)";
const std::string kIdentity = " 1 0 0 0 1 0 0 0 1\n";

/// Makes a variable of every parameter of the magnetic atoms, from number `first` on.
std::vector<Refinable*> varyEverything(MagneticPhase& phase, int first) {
  // The order of this list is the link to the results: the parameter in slot s gets variable first
  // + s, and LMCALC is given the same first number and count. The pointers stay good only while
  // the atoms of the phase are not moved or resized.
  std::vector<Refinable*> parameters;
  for (MagneticAtom& atom : phase.magnetism.atoms) {
    Atom& site = phase.crystal.atoms[atom.atom];
    for (Refinable& coordinate : site.coordinates) parameters.push_back(&coordinate);
    for (int i = 0; i < 6 && site.anisotropic; ++i)
      parameters.push_back(&site.anisotropic->beta[i]);
    parameters.insert(parameters.end(), {&site.occupancy, &site.isotropicB});
    for (int species = 13; species <= 22; ++species) {
      parameters.push_back(&magneticParameter(atom, species));
    }
  }
  for (Refinable* parameter : parameters) parameter->variable = first++;
  return parameters;
}

TEST(MagneticStructureFactor, EveryDerivativeAgreesWithFiniteDifferences) {
  const std::string cases[] = {
      "S GRUP 83\nQ STYP FERO",
      "S GRUP 83\nQ STYP FERO\nQ MN MU 0",
      "S GRUP 83\nQ STYP FERO\nQ PROP .3 0 0",
      "S GRUP 75\nQ STYP FERA",
      "S GRUP 84\nQ STYP ANTI\nQ PROP 0 0 .5\nQ MSYM 3 -1 -1 -1\nQ NSYM 2" + kIdentity,
      "S GRUP 10\nQ STYP AMOD\nQ PROP 0 0 .23\nQ MSYM 2 1 -1 1\nQ MN PSI 1 35\nQ MN2 PSI 1 -80",
      "S GRUP 10\nQ STYP HELI\nQ PROP .3 0 .1\nQ MSYM 2 -1\nQ NSYM -1" + kIdentity +
          "Q MN PSI 1 35 -1 10\nQ MN2 PSI 1 -80 -1 150",
      "S GRUP 10\nQ STYP HELI\nQ PROP 0 .2 0\nQ NSYM 2" + kIdentity + "Q NSYM -1" + kIdentity +
          "Q MN PSI 1 0 2 70 -1 10 -2 99\nQ MN2 PSI -2 5 -1 -80 2 150 1 40",
  };
  for (const std::string& cards : cases) {
    SCOPED_TRACE(cards);
    MagneticPhase phase(kTwoAtoms + cards);
    ASSERT_TRUE(phase.accepted()) << phase.report();
    const std::vector<Refinable*> parameters = varyEverything(phase, 7);
    const Vec3 k = phase.magnetism.propagation.k();
    const Vec3 reflections[] = {Vec3(1, 0, 0) + k, Vec3(1, 2, 1) - k, Vec3(-2, 1, 1) + k};
    Listing& listing = phase.console.listing;

    for (int slot = 0; slot < countOf(parameters); ++slot) {
      std::vector<double> analytic;
      for (const Vec3& h : reflections) {
        MagneticSfResults results;
        LMCALC(phase.crystal, phase.magnetism, 0, h, {7, countOf(parameters)}, results, listing);
        // LMCALC leaves half of the derivative, as in Q dQ/dp for the square of Q, so it is
        // doubled to compare with the differences of FMCALC.
        analytic.push_back(2 * results.derivativeTerms[slot]);
      }
      const auto terms = [&] {
        std::vector<double> values;
        for (const Vec3& h : reflections) {
          values.push_back(FMCALC(phase.crystal, phase.magnetism, 0, h, listing));
        }
        return values;
      };
      EXPECT_TRUE(matchesDifferences(analytic, parameters[slot]->value, 1e-4, terms, 1e-4)) << slot;
    }
  }
}

TEST(MagneticStructureFactor, DiagnosticsShowEachDomainAndVariable) {
  MagneticPhase phase(
      "C 4 4 5 90 90 90\nS GRUP 75\nA MN 0 0 0 0\nQ STYP FERO\nQ FM FORM MN\n"
      "Q MN MU 1\nQ MN SDIR 0 0");
  phase.magnetism.atoms[0].axes[0].moment.variable = 0;
  phase.console.listing.diagnosticLevel = 101;
  MagneticSfResults results;
  // With a = 4, (sin theta / lambda)^2 is 1 / 64 for this reflection, and the form factor of FM is
  // exp(-3/64) = 0.954. The moment lies along z, at right angles to the reflection, so all of it
  // counts. As Q is linear in a moment of 1, dQ/dp equals Q, and the term for p is 0.2572^2 =
  // 0.0661. The listing counts variable 0 as p = 1.
  LMCALC(phase.crystal, phase.magnetism, 0, {1, 0, 0}, {0, 1}, results, phase.console.listing);
  // 0.2695 exp(-3/64) along z.
  const std::string q = "      0.0000  0.0000    0.0000  0.0000    0.2572  0.0000";
  for (const std::string& line :
       {" Q for domain 4" + q, " dQ/dp for p= 1" + q, std::string("p=  1  0.6613E-01")}) {
    EXPECT_THAT(phase.report(), testing::HasSubstr(line));
  }
}

TEST(Satellites, SignsAndTheDerivativesOfTheirSpacings) {
  MagneticPhase phase(cellCardFor(1) + "S 1/2+X,1/2+Y,Z\nA MN 0 0 0 0");
  const Crystal& crystal = phase.crystal;
  const auto signOf = [&](const Vec3& k, const Vec3& h) {
    return MAGABS(crystal.symmetry, PROPER(crystal.symmetry, k, phase.console.listing), h);
  };
  // The C centring allows only h + k even, so (1, 0, 0) has no sign. For k = (0, 0, 0.5) both
  // signs would reach the reflection and -1 is given, while (2, 0, 1.3) is (2, 0, 1) + k and gives
  // 1.
  EXPECT_EQ(signOf({}, {1, 1, 0}), 0);
  EXPECT_EQ(signOf({}, {1, 0, 0}), std::nullopt);
  EXPECT_EQ(signOf({0, 0, 0.5}, {0, 0, 0.5}), -1);
  EXPECT_EQ(signOf({0, 0, 0.5}, {0, 0, 1}), std::nullopt);
  EXPECT_EQ(signOf({0, 0, 0.3}, {2, 0, 1.3}), 1);

  Vec3 k(0.1, 0.2, 0.3);
  // The sign -1 says that k is subtracted from g. The result is the slope of the squared length of
  // g - k by each component of k, which `spacing` recomputes as k is moved.
  const Vec3 g(1, -1, 2), analytic = PROPDR(crystal.cell, g - k, -1);
  const auto spacing = [&] { return std::vector{square(VCTMOD(crystal.cell.reciprocal, g - k))}; };
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(matchesDifferences({analytic[i]}, k[i], 1e-3, spacing, 1e-6));
  }
}

}  // namespace
}  // namespace talvex
