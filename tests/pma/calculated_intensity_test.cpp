#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "support/whole_run.h"

// The calculated profile of one reflection, from scale to corrections, against the formulae worked
// by hand: 100 of a primitive cubic cell of 3 A with one atom at the origin, so that its six
// equivalents stand alone.
namespace talvex {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCell = 3;
constexpr double kLength = 0.5;  // scattering length
constexpr double kAtomB = 0.5;   // isotropic B of the atom
constexpr int kEquivalents = 6;  // multiplicity of 100
constexpr double kBackground = 10;

double degrees(double radians) { return radians * 180 / kPi; }
double radians(double degrees) { return degrees * kPi / 180; }

/// (sin theta / lambda)^2 of 100.
double sSquared() { return 1 / (4 * kCell * kCell); }

/// |F|^2 times the multiplicity, the scales and the reciprocal volume, which every source shares.
double commonArea(double scale) {
  return scale * kEquivalents * std::pow(kLength, 2) * std::exp(-2 * kAtomB * sSquared()) /
         std::pow(kCell, 3);
}

double gaussian(double offset, double variance) {
  return std::exp(-offset * offset / (2 * variance)) / std::sqrt(2 * kPi * variance);
}

std::string phaseCards(const std::string& extra) {
  return "**\nN Simple cubic\nC 3 3 3 90 90 90\nS GRUP 221\nA NI 0 0 0 0.5\nF NI 1 0.5\n"
         "L REFI RIET\nL PKFN TYPE 1\n" +
         extra;
}

/// The 2 theta of 100 at this wavelength.
double braggAngle(double wavelength) { return 2 * degrees(std::asin(wavelength / (2 * kCell))); }

struct Case {
  std::string name;
  std::string cards;
  std::function<double(double)> peak;  // calculated counts above the background at 2 theta
};

std::vector<Case> cases() {
  constexpr double kWavelength = 1.5;
  constexpr double kVariance = 0.01;
  const double bragg = braggAngle(kWavelength);
  const double lorentz = 1 / (std::sin(radians(bragg) / 2) * std::sin(radians(bragg)));
  const std::string neutrons =
      "I NCYC 0 PRIN 0 PRPR 2\nL SORC CN\nL PKCN TYPE 1\nL WVLN 1.5\nL RTYP 3 20 35 0.01\n"
      "L ZERO 0\nL BACK 2 10\n";
  const std::string gaussianPeak = "L PKFN SIGM 25 0 0 0.01\n";

  // Extinction, absorption, preferred orientation about 001, an overall B and a phase scale.
  const double modulus = kLength * std::exp(-kAtomB * sSquared());
  const double extinctionX = 0.75 * kWavelength / std::pow(kCell, 3) * modulus * 100;
  const double extinction = 1 / std::sqrt(1 + extinctionX * extinctionX);
  const double thickness = 0.2 + 0.1 * kWavelength;
  const double absorption = (1 - std::exp(-2 * thickness)) / (2 * thickness);
  // Four equivalents lie across the axis, where u^3 = G^1.5, and two along it, where u^3 = G^-3.
  constexpr double kTexture = 0.7;
  const double texture = (4 * std::pow(kTexture, 1.5) + 2 * std::pow(kTexture, -3)) / 6;
  const double corrected =
      0.5 * std::exp(-2 * 0.8 * sSquared()) * extinction * absorption * texture;

  // Cu K alpha 1 and 2, the second at half the height, polarised at each point.
  constexpr double kAlpha1 = 1.5406, kAlpha2 = 1.5444, kMonochromator = 26.6;
  const double cosMonochromator = std::cos(radians(kMonochromator));
  const auto polarisedLorentz = [cosMonochromator](double twoTheta) {
    const double polarisation = 1 + std::pow(std::cos(radians(twoTheta)) * cosMonochromator, 2);
    return polarisation / (std::sin(radians(twoTheta)) * std::sin(radians(twoTheta) / 2) *
                           (1 + cosMonochromator * cosMonochromator));
  };
  const double first = braggAngle(kAlpha1), second = braggAngle(kAlpha2);
  const double xrayVariance = 0.002;

  return {
      {"neutrons", neutrons + "L SCAL 1000\n" + phaseCards(gaussianPeak),
       [=](double x) { return commonArea(1000) * lorentz * gaussian(x - bragg, kVariance); }},
      {"neutrons with every correction",
       replaced(neutrons, "L BACK", "L ABSC 1 0.2 0.1\nL BACK") + "L SCAL 1000\n" +
           phaseCards(
               gaussianPeak +
               "L SPHA 0.5\nL TFAC TYPE 1 0.8\nL EXTN TYPE 1 100\nL PROR TYPE 1 0.7 0 0 1\n"),
       [=](double x) {
         return commonArea(1000) * corrected * lorentz * gaussian(x - bragg, kVariance);
       }},
      {"X-rays",
       "I NCYC 0 PRIN 0 PRPR 2\nL SORC LX\nL PKCN TYPE 1\nL WVLN 1.5406 1.5444\nL TTHM 26.6\n"
       "L RTYP 3 20 35 0.01\nL ZERO 0\nL BACK 2 10\nL SCAL 1000\n" +
           phaseCards("L PKFN SIGM 25 0 0 0.002\n"),
       [=](double x) {
         return commonArea(1000) * polarisedLorentz(x) *
                (gaussian(x - first, xrayVariance) + 0.5 * gaussian(x - second, xrayVariance));
       }},
  };
}

TEST(CalculatedIntensity, ConstantWavelengthPeaksFollowTheirFormulae) {
  for (const Case& test : cases()) {
    SCOPED_TRACE(test.name);
    const ScratchFolder folder;
    const WholeRun run = runTalvex(test.cards);
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::vector<std::vector<ProfilePoint>> profiles = writtenProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    double height = 0;
    for (const ProfilePoint& point : profiles[0]) height = std::max(height, test.peak(point.x));
    ASSERT_GT(height, 100);
    for (const ProfilePoint& point : profiles[0]) {
      EXPECT_NEAR(point.calculated, kBackground + test.peak(point.x), 1e-4 * height) << point.x;
    }
  }
}

// A time-of-flight peak has unit area in microseconds, so the counts under it are the intensity.
TEST(CalculatedIntensity, TimeOfFlightPeakHoldsItsIntensity) {
  const ScratchFolder folder;
  const WholeRun run = runTalvex(
      "I NCYC 0 PRIN 0 PRPR 2\nL SORC TF\nL PKCN TYPE 1\nL PKCN 10 0\nL THE2 150\n"
      "L RTYP 3 12000 20000 0.0005\nL ZERO 0\nL BACK 2 10\nL ABSC 1 0.1 0.05\nL SCAL 1000\n" +
      phaseCards("L PKFN SWCH 0 0 0\nL PKFN TAUF 7 3 1\nL PKFN TAUS 7 8 2\nL PKFN SIGM 6 20 10 0\n"
                 "L TFAC TYPE 1 0.8\n"));
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::vector<ProfilePoint> points = writtenProfiles().at(0);

  const double sinTheta = std::sin(radians(75));
  const double wavelength = 2 * sinTheta * kCell;
  const double thickness = 0.1 + 0.05 * wavelength;
  const double expected = commonArea(1000) * std::exp(-2 * 0.8 * sSquared()) * sinTheta *
                          std::pow(kCell, 4) * (1 - std::exp(-2 * thickness)) / (2 * thickness);
  double counts = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    counts += (points[i].x - points[i - 1].x) *
              (points[i].calculated + points[i - 1].calculated - 2 * kBackground) / 2;
  }
  EXPECT_NEAR(counts, expected, 1e-3 * expected);
  // At 252.777 microseconds per metre and angstrom.
  const auto top = std::ranges::max_element(points, {}, &ProfilePoint::calculated);
  EXPECT_NEAR(top->x, 252.777 * 10 * wavelength, 60);
}

}  // namespace
}  // namespace talvex
