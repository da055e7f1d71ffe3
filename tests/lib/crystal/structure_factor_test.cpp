/*
 * Compares LFCALC and FCALC with two independent results: a direct sum over the atoms of the cell,
 * and numerical differences of FCALC. Derivatives are addressed by variable number: a test writes
 * numbers into the crystal, passes the first number and the count to LFCALC, and finds the
 * derivative by a variable in the slot given by its number less the first.
 */
#include "lib/crystal/structure_factor.h"

#include "support/crystal_cards.h"
#include "support/derivative_check.h"

namespace talvex {
namespace {

/// Centric and acentric groups, with screw axes, centring and oblique axes, and a centre of
/// symmetry off the origin.
const std::string kGroups[] = {
    "1", "15", "62", "88", "152", "167", "199", "227", "S 1/2-X,1/2-Y,1/2-Z\nS -X,1/2+Y,-Z"};

// Text that begins with "S " is used as ready symmetry cards, anything else as a group number. The
// same oblique cell serves for the cubic groups too, which does not upset the sum, since s is
// found once from h and not from its equivalents.
std::string cardsFor(const std::string& group) {
  return (group.starts_with("S ") ? group : "S GRUP " + group) +
         "\nC 6.1 7.2 8.3 81 97 112\n"
         "A PB .11 .23 .37 0.8 0.9\nA O 0 0 0 1.1 0.7\nA N .31 .07 .19 0.3\n"
         "F PB 2 30 2 20 9 10\nF PB -1 -4 8\nF O 3 0 8 .4 4 .8 2 1.2 1\nF O 0 1.5\nF N 1 9\n"
         "T N 5 .004 .005 .006 .001 -.002 .0015\n"
         "F *S2 PB 1 .94\nF O 1 .58\nF N 1 .93\n";
}

/// The plain sum over the atoms of the cell. The anisotropic atom is in a general position.
Complex sumOverCell(const Crystal& crystal, const Vec3& h) {
  const SymmetryOperators& group = crystal.symmetry;
  const double s = VCTMOD(crystal.cell.reciprocal, h) / 2;
  Complex total;
  for (const Atom& atom : crystal.atoms) {
    const std::vector<Vec3> images = imagesInCell(group, atom.position());
    // The images are taken to come operator by operator, perOperator of them in a row, so that the
    // division below gives back the operator. In group 15, with two centring vectors and a centre,
    // images 0 to 3 belong to operator 0 and 4 to 7 to operator 1.
    const int perOperator = countOf(group.centring) * (group.centric ? 2 : 1);
    for (int i = 0; i < countOf(images); ++i) {
      const double thermal = std::exp(-atom.isotropicB.value * s * s) *
                             ANITF(atom, h * group.operators[i / perOperator].rotation);
      total += FORMFA(crystal.factors, 0, atom.factor, s) * (atom.occupancy.value * thermal) *
               std::polar(1.0, kTwoPi * SCALPR(h, images[i]));
    }
  }
  return total;
}

TEST(StructureFactor, EqualsTheSumOverTheCell) {
  for (const std::string& group : kGroups) {
    const Crystal crystal = CrystalFromCards(cardsFor(group), 2).crystal;
    NuclearSfResults results;
    for (const Vec3& h : {Vec3(1, 0, 0), {1, 1, 1}, {2, -1, 3}, {3, 1, -1}, {4, 2, 2}}) {
      const Complex expected = sumOverCell(crystal, h);
      LFCALC(crystal, 0, h, {}, results);
      EXPECT_NEAR(std::abs(FCALC(crystal, 0, h) - expected), 0, 1e-8) << group;
      EXPECT_NEAR(std::abs(results.value - expected), 0, 1e-8) << group;
    }
  }
}

TEST(StructureFactor, EveryDerivativeMatchesDifferences) {
  constexpr int kFirst = 7;
  for (const std::string& group : kGroups) {
    Crystal crystal = CrystalFromCards(cardsFor(group), 2).crystal;
    std::vector<Real*> parameters;
    const auto vary = [&parameters](Real& value, int& variable) {
      // The number is set before the push, while the count is still the slot of this parameter:
      // the third one gets 7 + 2 = 9 and slot 2.
      variable = kFirst + countOf(parameters);
      parameters.push_back(&value);
    };
    for (Atom& atom : crystal.atoms) {
      for (Refinable& x : atom.coordinates) vary(x.value, x.variable);
      if (atom.anisotropic) {
        for (Refinable& beta : atom.anisotropic->beta) vary(beta.value, beta.variable);
      }
      vary(crystal.factors.bySource[0][atom.factor].multiplier.value, atom.scatteringVariable);
      vary(atom.occupancy.value, atom.occupancy.variable);
      vary(atom.isotropicB.value, atom.isotropicB.variable);
    }
    // The modulus has no derivative where F is zero, so h must not be a systematic absence. 3, 1,
    // 4 is one in group 167, where h times the centring 2/3, 1/3, 1/3 is 11/3, and in 227, where
    // indices of mixed parity are absent.
    const Vec3 h = group == "167" ? Vec3(3, 1, 2) : group == "227" ? Vec3(3, 1, 5) : Vec3(3, 1, 4);
    for (const int source : {0, 1}) {
      NuclearSfResults results;
      LFCALC(crystal, source, h, {kFirst, countOf(parameters)}, results);
      ASSERT_GT(results.modulus, 0.01) << group;
      const auto values = [&] {
        const Complex f = FCALC(crystal, source, h);
        return std::vector<double>{f.real(), f.imag(), std::abs(f)};
      };
      for (int slot = 0; slot < countOf(parameters); ++slot) {
        const Complex byValue = results.derivatives[slot];
        EXPECT_TRUE(
            matchesDifferences({byValue.real(), byValue.imag(), results.modulusDerivatives[slot]},
                               *parameters[slot], 1e-5, values, 1e-4))
            << "group " << group << ", source " << source << ", slot " << slot;
      }
    }
  }
}

// A later source that sees the same factors takes the results of source 1, less the derivatives by
// the factors, which only source 1 carries.
TEST(StructureFactor, ASourceWithTheSameFactorsSharesTheResultsOfTheFirst) {
  constexpr int kFirst = 3;
  const std::string sameLengths =
      "S GRUP 199\nC 10.25 10.25 10.25 90 90 90\n"
      "A PB .11 .23 .37 0.8 0.9\nA O 0 0 0 1.1 0.7\nA N .31 .07 .19 0.3\n"
      "T N 5 .004 .005 .006 .001 -.002 .0015\n"
      "F PB 1 .94\nF O 1 .58\nF N 1 .93\nF *S2 PB 1 .94\nF O 1 .58\nF N 1 .93\n";
  EXPECT_FALSE(sameScattering(CrystalFromCards(cardsFor("199"), 2).crystal.factors, 0, 1));

  Crystal crystal = CrystalFromCards(sameLengths, 2).crystal;
  ASSERT_TRUE(sameScattering(crystal.factors, 0, 1));
  // Each atom takes five numbers, so the three atoms use 3 to 17, and the scattering variables are
  // 6, 11 and 16.
  int variables = 0;
  for (Atom& atom : crystal.atoms) {
    for (Refinable& x : atom.coordinates) x.variable = kFirst + variables++;
    atom.scatteringVariable = kFirst + variables++;
    atom.isotropicB.variable = kFirst + variables++;
  }
  for (const Vec3& h : {Vec3(2, 1, 1), {3, 1, 0}, {4, 3, 1}, {1, 0, 0}}) {
    NuclearSfResults first;
    NuclearSfResults second;
    LFCALC(crystal, 0, h, {kFirst, variables}, first);
    LFCALC(crystal, 1, h, {kFirst, variables}, second);
    dropScatteringDerivatives(crystal, {kFirst, variables}, first);
    // Equality is exact, because the second source must have the same numbers and not merely close
    // ones. The reflection 1, 0, 0 is absent in this body-centred group, so the zero case is
    // covered too.
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(first.modulus, second.modulus);
    EXPECT_EQ(first.derivatives, second.derivatives);
    EXPECT_EQ(first.modulusDerivatives, second.modulusDerivatives);
  }
}

}  // namespace
}  // namespace talvex
