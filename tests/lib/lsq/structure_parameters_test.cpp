/*
 * Refines made-up crystals and checks what comes out for the cell and the atoms. Refinement reads
 * the cards, lets symmetry relate the parameters, and numbers the variables. The tests then either
 * shift the crystal directly or build an inverse normal matrix and pass it to finishCellShifts.
 * The esds are compared with numerical propagation and with the cards written from them, and the
 * atoms' variables with a count from group theory. Esds and new cards depend on finishCellShifts
 * having run, so it comes before they are looked at.
 */
#include "lib/lsq/structure_parameters.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

#include "support/crystal_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

/// A crystal with all that its symmetry allows of the cell and the atoms refined.
struct Refinement : CrystalFromCards {
  // The order matters: VARMAK can only sort out the variables once the vocabulary holds every
  // parameter and the requests hold the relations from symmetry and the fixes in `fixed`. Its
  // predicate answers true throughout, so whatever these leave free is varied. The loop at the end
  // hands each variable's number back to the crystal, where atoms count from 0 although their
  // genus counts from 1.
  explicit Refinement(const std::string& lines, const std::vector<ParameterCode>& fixed = {})
      : CrystalFromCards(lines) {
    for (int i = 0; i < 6; ++i) vocabulary.parameters.push_back(cellCode(i));
    for (int atom = 1; atom <= countOf(crystal.atoms); ++atom) {
      for (int species = 1; species <= family::kIsotropicB; ++species) {
        vocabulary.parameters.push_back({family::kAtom, atom, species, 1, 1});
      }
    }
    FixAndConstraintLists requests(vocabulary, console.listing);
    CELREL(crystal.symmetry, 1, requests);
    F2RELA(crystal, 1, requests);
    for (const ParameterCode& code : fixed) requests.FIXKK(code, Origin::kUser);
    table = VARMAK(
        vocabulary.parameters, requests, [](const ParameterCode&) { return true; },
        console.listing);
    for (int v = 0; v < table.variableCount(); ++v) {
      const ParameterCode& code = table.variables[v].code;
      if (code.family == family::kAtom) {
        F2VAR8(crystal, code.genus - 1, code.species, v);
      } else {
        CELSHFV(crystal.cell, code.species - family::kFirstCellProduct + 1, v);
      }
    }
  }

  static ParameterCode cellCode(int product) {
    return {family::kPhase, 1, family::kFirstCellProduct + product, 1, 1};
  }

  /// How far a parameter moves when one basic variable moves by 1.
  double response(const Refinable& parameter, int basic) const {
    if (!parameter.refined()) return 0;
    std::vector<double> byVariable(table.variableCount());
    std::vector<double> byBasic(table.basicCount());
    // A derivative of 1 by this variable alone, sent through the chain rule of RELATE, comes back
    // as the variable's dependence on each basic one. Tied parameters thus get their ratio to the
    // basic variable.
    byVariable[parameter.variable] = 1;
    RELATE(table, byVariable, byBasic);
    return byBasic[basic];
  }

  /// The inverse normal matrix of made-up observations that correlate all the variables.
  NormalMatrix inverse(double rootWeight) {
    NormalMatrix matrix = MATSET(table.basicCount());
    std::vector<double> derivatives(table.basicCount());
    for (int point = 1; point <= 12; ++point) {
      // The sines keep the columns from being proportional, so the matrix can be inverted and has
      // terms off the diagonal. Twelve points can support at most twelve basic variables, which is
      // enough here because the crystals that use this have no atoms and at most six cell
      // variables.
      for (int b = 0; b < table.basicCount(); ++b) derivatives[b] = 1 + std::sin(point * (b + 1.3));
      matrix.MATTOT(derivatives, rootWeight, 0);
    }
    MATINV(matrix, table, vocabulary, console.listing);
    return matrix;
  }

  LsqVocabulary vocabulary;
  LsqParameterTable table;
};

/// The derivatives of the six cell parameters by one basic variable, by differences.
std::array<double, 6> cellSlopes(Refinement& run, int basic) {
  constexpr double kStep = 1e-7;
  std::array<double, 6> slopes{};
  for (const double step : {kStep, -kStep}) {
    CellParameters moved = run.crystal.cell;
    for (int i = 0; i < 6; ++i) {
      moved.reciprocal.products[i] += step * run.response(moved.refined[i], basic);
    }
    deriveCell(moved, Space::kDirect, GivenAs::kProducts, run.console.listing);
    // Dividing by the signed step turns the sum over both passes into the central difference
    // (f(+h) - f(-h)) / 2h. All six products move together by their response, so the moved cell
    // still obeys its symmetry.
    for (int i = 0; i < 6; ++i) slopes[i] += moved.direct.parameter(i) / (2 * step);
  }
  return slopes;
}

TEST(CellShifts, EsdsMatchNumericalPropagation) {
  constexpr double kChiSquared = 2.5;
  for (const std::string symmetry : {"S GRUP 1", "S GRUP 14", "S GRUP 62", "S GRUP 191",
                                     "S GRUP 225", "S Y,Z,X", "S Y,X,-Z", "S X-Y,-Y,-Z"}) {
    Refinement run(symmetry + "\nC 5.1 6.2 7.3 81 97 112");
    const NormalMatrix inverse = run.inverse(1e4);
    finishCellShifts(run.crystal.cell, inverse, run.table, kChiSquared, run.console.listing);
    std::array<double, 6> variances{};
    for (int p = 0; p < run.table.basicCount(); ++p) {
      for (int q = 0; q < run.table.basicCount(); ++q) {
        const auto byP = cellSlopes(run, p);
        const auto byQ = cellSlopes(run, q);
        // The double sum takes in the covariances, p different from q, which the correlated matrix
        // makes matter. An esd propagated from the diagonal alone would miss them.
        for (int i = 0; i < 6; ++i) variances[i] += byP[i] * inverse.ELEMAT(p, q) * byQ[i];
      }
    }
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(run.crystal.cell.refinedEsds->parameters[i],
                  std::sqrt(kChiSquared * variances[i]), 1e-7)
          << symmetry << ", parameter " << i;
    }
  }
}

TEST(CellShifts, ARefinedCellAndItsEsdCardReadBack) {
  // Both cards give b an esd of 0.02: the products are squares of the sides, and 2 x 6.2 x 0.02 =
  // 0.248. As B* is fixed below, b must keep this esd through the refinement.
  for (const std::string esds : {"C SD 0.01 0.02 0.03", "C SD PROD 0.1 0.248 0.3"}) {
    Refinement run("S GRUP 62\nC 5 6.2 123\n" + esds, {Refinement::cellCode(1)});
    CellParameters& cell = run.crystal.cell;
    ShiftControl shift;
    shift.code = Refinement::cellCode(0);
    // A* starts at 1 / 5^2 = 0.04 and becomes 0.0625, so a goes from 5 to 4.
    shift.shift = 0.0225;
    CELSHF(cell, shift);
    finishCellShifts(cell, run.inverse(1e7), run.table, 4, run.console.listing);
    EXPECT_THAT(run.console.listed(), HasSubstr("\n        a =  4.00000 +/- .00000\n"
                                                "        b =  6.20000 +/- .00000\n"
                                                "        c = 123.00000 +/- ."));
    const CrystalFromCards next(run.newCards());
    EXPECT_EQ(next.errors(), 0) << run.newCards();
    EXPECT_NEAR(next.crystal.cell.direct.side[0], 4, 1e-6);
    const CellEsds again = currentEsds(next.crystal.cell);
    EXPECT_NEAR(again.parameters[1], 0.02, 1e-6);
    EXPECT_NEAR(again.parameters[2] / cell.refinedEsds->parameters[2], 1, 0.1);

    EXPECT_TRUE(cell.refined[0].refined());
    EXPECT_FALSE(cell.refined[1].refined());
    CELSHFV(cell);
    EXPECT_TRUE(std::ranges::none_of(cell.refined, &Refinable::refined));
  }
}

TEST(CellShifts, SmallEsdsKeepTheirFiguresOnTheNewCardAndTiedOnesAgree) {
  // The chi squared is chosen to make the largest esd 8e-6, below the 0.00001 of a field of six
  // decimals, or far smaller still. Each group of sides or angles that symmetry ties is listed.
  const std::pair<std::string, std::vector<std::vector<int>>> cases[] = {
      {"S GRUP 176\nC 9.4 9.4 6.9 90 90 120\nC SD 0.001 0 0.001", {{0, 1}}},
      {"S GRUP 14\nC 5 6 7 90 100 90\nC SD 0.001 0.001 0.001 0 0.1", {}},
      {"S GRUP 225\nC 5.4 5.4 5.4 90 90 90\nC SD 0.001", {{0, 1, 2}}},
      {"S GRUP 136\nC 4.6 4.6 2.9 90 90 90\nC SD 0.001 0 0.001", {{0, 1}}},
      // Rhombohedral axes, from generators.
      {"S Z,X,Y\nS -Y,-X,-Z\nS -X,-Y,-Z\nC 5.4 5.4 5.4 55 55 55\nC SD 0.001 0 0 0.01",
       {{0, 1, 2}, {3, 4, 5}}},
      {"S GRUP 2\nC 5 6 7 80 100 110\nC SD 0.001 0.001 0.001 0.01 0.01 0.01", {}},
  };
  for (const auto& [cards, tied] : cases) {
    for (const double largest : {8e-6, 3e-10}) {
      double chiSquared = 1;
      // The first pass measures the largest esd at a chi squared of 1. Esds go with its square
      // root, so the squared ratio brings the largest to the wanted size: from 4e-6 to 8e-6 takes
      // a chi squared of 4. Each pass starts from a fresh crystal because finishCellShifts changes
      // the cell.
      for (int pass = 0; pass < 2; ++pass) {
        Refinement run(cards);
        CellParameters& cell = run.crystal.cell;
        finishCellShifts(cell, run.inverse(1e5), run.table, chiSquared, run.console.listing);
        const std::array<double, 6>& esds = cell.refinedEsds->parameters;
        if (pass == 0) {
          chiSquared = square(largest / *std::max_element(esds.begin(), esds.end()));
          continue;
        }
        const std::string written = run.newCards().substr(run.newCards().find("C SD"));
        std::istringstream fields(written.substr(5));
        std::vector<double> numbers;
        for (double number; fields >> number;) numbers.push_back(number);
        ASSERT_EQ(numbers.size(), 6U) << written;
        for (int i = 0; i < 6; ++i) {
          EXPECT_NEAR(numbers[i], esds[i], 0.1 * esds[i]) << cards << "\n" << written;
        }
        for (const std::vector<int>& group : tied) {
          // Tied esds are compared for exact equality, since values that differ only by rounding
          // could still be printed with different last figures.
          for (const int i : group) EXPECT_EQ(numbers[i], numbers[group[0]]) << written;
        }
        // The new file reads back to the same card.
        const CrystalFromCards next(run.newCards());
        EXPECT_EQ(next.errors(), 0) << written;
        EXPECT_THAT(next.newCards(), HasSubstr(written)) << cards;
      }
    }
  }
}

TEST(CellShifts, DivergenceNamesTheProduct) {
  // A negative B* has no real side. An E* of -1 is far larger than the product of a* and c*, about
  // 0.03 here, so no angle has such a cosine.
  for (const auto& [product, name] : {std::pair{1, "shifted B*"}, {4, "shifted E*"}}) {
    Refinement run("S GRUP 14\nC 5 6 7 90 100");
    run.crystal.cell.refined[product].value = -1;
    const NormalMatrix inverse = run.inverse(1);
    EXPECT_THAT(stopMessage([&] {
                  finishCellShifts(run.crystal.cell, inverse, run.table, 1, run.console.listing);
                }),
                HasSubstr(name));
  }
}

/// The rotations that leave a site in place, by brute force.
std::vector<Mat3> siteRotations(const SymmetryOperators& group, const Vec3& x) {
  std::vector<Mat3> rotations;
  for (const SymmetryOperator& op : group.operators) {
    const Vec3 image = op.rotation * x + op.translation;
    if (LATVEC(group, x - image)) rotations.push_back(op.rotation);
    // A centric group lists only one operator of each pair related by the centre at the origin.
    // The other one maps x to -image, which is x again when their sum is a lattice vector.
    if (group.centric && LATVEC(group, x + image)) rotations.push_back(-op.rotation);
  }
  return rotations;
}

TEST(AtomVariables, AreExactlyTheMovesThatTheSiteAllowsInEveryGroup) {
  const std::string sites[] = {"0 0 0",       ".25 .25 .25", ".137 .274 .25", "1/3 2/3 .25",
                               ".137 .137 0", "0 .5 .137",   ".125 .125 .125"};
  std::string atoms;
  for (int i = 0; i < countOf(sites); ++i) {
    atoms += "A O" + std::to_string(i) + " " + sites[i] + "\nT O" + std::to_string(i) + " 0\n";
  }
  for (int number = 1; number <= 230; ++number) {
    const Refinement run("S GRUP " + std::to_string(number) + "\nC 5 6 7 81 97 112\n" + atoms);
    for (int index = 0; index < countOf(sites); ++index) {
      const Atom& atom = run.crystal.atoms[index];
      const std::vector<Mat3> rotations = siteRotations(run.crystal.symmetry, atom.position());
      // The mean character of a representation counts its invariants.
      double freedoms = 0;
      for (const Mat3& r : rotations) {
        const auto trace = [](const Mat3& m) { return m[0][0] + m[1][1] + m[2][2]; };
        // The trace counts the free moves of the position, and the second term those of the
        // symmetric tensor beta. On a mirror plane the identity gives 3 + 6 and the mirror 1 + 2,
        // so the mean is 12 / 2 = 6: two coordinates and four terms of beta.
        freedoms += (trace(r) + (square(trace(r)) + trace(r * r)) / 2) / countOf(rotations);
      }
      bool invariant = true;
      for (int basic = 0; basic < run.table.basicCount(); ++basic) {
        const ParameterCode& code = run.table.codeOfBasic(basic);
        if (code.family != family::kAtom || code.genus != index + 1 || code.species > 9) continue;
        // Each basic variable of the three coordinates and six beta terms uses up one freedom.
        // Ending at zero means that none is missing or surplus, and the invariance below that each
        // is a move the site allows.
        --freedoms;
        const auto x = [&](int i) { return run.response(atom.coordinates[i], basic); };
        const auto b = [&](int i) { return run.response(atom.anisotropic->beta[i], basic); };
        const Vec3 move(x(0), x(1), x(2));
        const Mat3 beta{{b(0), b(5), b(4)}, {b(5), b(1), b(3)}, {b(4), b(3), b(2)}};
        for (const Mat3& r : rotations) {
          invariant =
              invariant && GMSAME(r * move, move, 1e-6) && GMSAME(r * beta * TRANSQ(r), beta, 1e-6);
        }
      }
      EXPECT_TRUE(invariant && std::abs(freedoms) < 1e-6) << number << ": " << sites[index];
    }
  }
}

TEST(AtomVariables, AtomsOfOneFactorShareItsVariable) {
  Refinement run("C 5 6 7 90 90 90\nA O1 0 0 0\nA N 0 0 .5\nA O2 .5 0 0\nF O 1 .5\nF N 1 .9");
  // Each atom has five variables of its own, and the factors O and N add one each. Shifting the
  // scattering of the third atom must therefore show in the first, 0.5 + 0.25 = 0.75.
  EXPECT_EQ(run.table.basicsOf(family::kAtom, 1).count, 3 * 5 + 2);
  ShiftControl shift;
  shift.code = {family::kAtom, 3, family::kScattering, 1, 1};
  shift.shift = 0.25;
  F2SHFT(run.crystal, shift);
  EXPECT_EQ(FORMFA(run.crystal.factors, 0, run.crystal.atoms[0].factor, 0), Complex(0.75));
  F2VAR8Z(run.crystal);
  EXPECT_EQ(run.crystal.atoms[2].scatteringVariable, kNotRefined);
}

TEST(AtomVariables, AnAnisotropicTermIsShiftedInTheUsersConvention) {
  Refinement run("C 5 6 7 90 90 90\nA O 0 0 0\nT O 4 .01 .01 .01 .004");
  ShiftControl shift;
  shift.code = {family::kAtom, 1, family::kFirstAnisotropic + 3, 1, 1};
  shift.shift = 0.002;
  shift.esd = 0.0005;
  // Its limits see it in the same convention.
  const LimitedValue before = atomValueBefore(run.crystal, shift.code);
  EXPECT_NEAR(before.value, 0.004, 1e-9);
  EXPECT_NEAR(before.unitsPerShift, 2, 1e-9);
  // The stored term is half the user's, 0.002 for 0.004. What moves it is the applied shift and
  // not the calculated one: 0.002 + 0.0015 = 0.0035 is stored, and 0.007 is reported. The
  // calculated shift and the esd are doubled for the listing too.
  shift.applied = 0.0015;
  F2SHFT(run.crystal, shift);
  EXPECT_NEAR(shift.oldValue, 0.004, 1e-9);
  EXPECT_NEAR(shift.newValue, 0.007, 1e-9);
  EXPECT_NEAR(shift.shift, 0.004, 1e-9);
  EXPECT_NEAR(shift.esd, 0.001, 1e-9);
  EXPECT_FLOAT_EQ(run.crystal.atoms[0].anisotropic->beta[3].value, 0.0035F);
}

}  // namespace
}  // namespace talvex
