/*
 * Checks how symmetry operators act on complex moment waves, first as single images and then in
 * the intensity of a centric pair. The expected values are worked out by hand from a rotation
 * phase or one atom's scattering term, and the second test compares them with FMCALC on a phase
 * read from cards.
 */
#include "lib/magnetic/moment_images.h"

#include <gtest/gtest.h>

#include "lib/magnetic/magnetic_structure_factor.h"
#include "magnetic_fixture.h"

namespace talvex {
namespace {

TEST(MomentImages, AThreefoldAxisTurnsACircularWaveByAPhaseAndKIntoThreeArms) {
  MagneticPhase phase(cellCardFor(143) + "S GRUP 143\nA MN 0 0 0 0");
  const SymmetryOperators& group = phase.crystal.symmetry;
  const ComplexVec3 wave{1, Complex(0, 1), 2};
  const ComplexVec3 image = ROTOSMC(phase.crystal.cell, group, {1, true}, wave);
  // Operator 2 turns by 120 degrees one way or the other, and the inversion adds 180.
  const double sense = group.operators[1].rotation[1][0];
  const Complex factor = std::polar(1.0, RADIAN(180 - sense * 120));
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::abs(image[i] - factor * wave[i]), 0, 1e-6);
  EXPECT_NEAR(std::abs(image[2] + wave[2]), 0, 1e-6);

  std::vector<Vec3> star;
  // Three arms, each with k and -k, give six satellites.
  EXPECT_EQ(PROPERS(group, {0.25, 0, 0}, star, phase.console.listing).satelliteCount(), 6);
  ASSERT_EQ(star.size(), 3U);
  EXPECT_EQ(star[0] + star[1] + star[2], Vec3());
}

TEST(MomentImages, ACentricPairScattersAsTheWholeStructureDoes) {
  const Complex psi = std::polar(1.0, RADIAN(35.0));
  const std::pair<std::string, std::optional<Complex>> cases[] = {
      {"Q MSYM -1 -1", std::nullopt},
      {"Q NSYM -1 -1 0 0 0 -1 0 0 0 -1\nQ MN PSI -1 80", std::polar(1.0, RADIAN(80.0))}};
  for (const auto& [cards, imagePsi] : cases) {
    MagneticPhase phase(
        "C 4 4 5 90 90 90\nS GRUP 2\nA MN 0.1 0.2 0.3 0\nQ STYP AMOD\nQ PROP 0.25 0 0\n"
        "Q FM FORM MN\nQ MN MU 2\nQ MN SDIR 0 0\nQ MN PSI 1 35\n" +
        cards);
    ASSERT_TRUE(phase.accepted()) << phase.report();
    // This is (1, 1, 0) - k. It is perpendicular to the moment along z, so the whole moment
    // scatters and no projection is needed.
    const Vec3 h(0.75, 1, 0);
    // The moment of 2 is shared equally by +k and -k, which leaves an amplitude of 1 and hence no
    // further factor here.
    const double size = kMagneticScatteringLength *
                        std::exp(-3 * square(VCTMOD(phase.crystal.cell.reciprocal, h) / 2));
    const ComplexVec3 term{0, 0, std::polar(size, kTwoPi * SCALPR(h, {0.1, 0.2, 0.3}))};
    const ComplexVec3 pair = CENTRO(term, -Mat3::identity(), psi, imagePsi);
    EXPECT_NEAR(RSCALP(pair, pair),
                FMCALC(phase.crystal, phase.magnetism, 0, h, phase.console.listing), 1e-6)
        << cards;
  }
}

}  // namespace
}  // namespace talvex
