/*
 * Checks the time-of-flight peak shapes that are built by Fourier transform, from their spectra up
 * to whole profiles. Most tests take a PeakBench from flightPeak, alter its table, peak or NFFT,
 * and compare the result with a written-out formula, a finite difference or the profile of another
 * bench. A profile is read in two steps, prepare() and then at(), and profileOf does both. The
 * window and the parameters are also asked for without prepare(). Finite differences move a value
 * inside the bench through a reference, and the sampling lambdas read it again at every call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pf/axial_fourier_peak.h"
#include "pf/time_of_flight_spectra.h"
#include "support/derivative_check.h"
#include "support/flight_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using namespace flight;
using testing::DoubleNear;
using testing::HasSubstr;
using testing::Pointwise;

/// A reflection 123 of a cubic cell, at a wavelength of 2 angstroms.
PeakBench flightPeak(int number) {
  return {SourceType::kTimeOfFlight, number, flightCards(number),
          2 * TOFCON * PeakBench::kFlightPath};
}

// Samples 25 points from 50 before the peak to 118 after it, since steps of 7 stop short of 120.
// The range reaches further on the late side, where the decays put the tail. Preparing here lets a
// test change the bench between two calls and compare the results.
std::vector<double> profileOf(PeakBench& bench) {
  bench.prepare();
  std::vector<double> values;
  for (int offset = -50; offset <= 120; offset += 7) {
    values.push_back(bench.at(bench.peak.centre.position + offset).value);
  }
  return values;
}

// Gives a reference into the bench's own table, so that assigning to it, or handing it to
// matchesDifferences, changes what the next parameters() or prepare() works from.
Real& coefficient(PeakBench& bench, int parameter, int j) {
  return bench.table.parameters[parameter].coefficients[j].value;
}

// The table blurs a comparison of derivatives, so here they are checked before it is made.
TEST(FourierPeaks, SpectraHaveExactDerivatives) {
  using Spectrum = std::function<PeakSpectrum(const PeakValues&, double)>;
  const auto satellite = [](const PeakValues& p, double omega) { return FTSB12(p, true, omega); };
  const auto axialAt = [](double twoTheta) {
    // The axial cases have parameters of a few hundredths where the others go up to 20, so the
    // shared frequencies are multiplied by 100: 0.5 becomes 50, and 50 * 0.03 is 1.5.
    return [=](const PeakValues& p, double omega) { return FCSUB3(p, twoTheta, 100 * omega); };
  };
  const PeakValues usual = {0.3, 6, 20, 9, 4, 2.5, -7, 0.6};
  const std::pair<Spectrum, PeakValues> cases[] = {
      {decaysAndGaussian, usual},
      {FTSUB2, usual},
      {FTSUB3, usual},
      {FTSUB3, {0.3, 6, 20, 9, 4, 1e-4}},
      {FTSUB3, {0.3, 6, 20, 9, 4, -30}},
      {FTSUB4, usual},
      {FTSUB5, usual},
      {FTSUB8, usual},
      {satellite, usual},
      {axialAt(15), {0.04, 0.03, 0.09, 0.02}},
      {axialAt(87), {0.04, 0.03, 0.09, -0.02}},
      {axialAt(140), {0.04, 0.03, 0.09, 0.02}},
      {axialAt(30), {0.04, 0.03, 0.07, 0.07}},
      {axialAt(30), {0.04, 0.03, 0.07, -0.07}},
      {axialAt(30), {0.04, 0.03, 0, 0}},
  };
  for (int n = 0; n < countOf(cases); ++n) {
    // A copy, because the differences move p[i]; sampled holds it by reference and so sees the
    // moved value.
    PeakValues p = cases[n].second;
    const auto sampled = [&](auto part) {
      std::vector<double> numbers;
      // Six frequencies give twelve numbers, real and imaginary parts in turn. The derivatives and
      // the values both come through here, so their orders agree.
      for (const double omega : {0.0, 0.003, 0.04, 0.19, 0.21, 0.5}) {
        const Complex z = part(cases[n].first(p, omega));
        numbers.insert(numbers.end(), {z.real(), z.imag()});
      }
      return numbers;
    };
    const auto values = [&] { return sampled([](const PeakSpectrum& s) { return s.value; }); };
    // Every slot is tried, also those that a spectrum does not use: there the value stays put and
    // the derivative has to be zero.
    for (int i = 0; i < kMaxPeakParameters; ++i) {
      const auto analytic = sampled([i](const PeakSpectrum& s) { return s.byParameter[i]; });
      EXPECT_TRUE(matchesDifferences(analytic, p[i], 2e-5, values, 1e-5))
          << "case " << n << ", parameter " << i;
    }
  }
}

TEST(FourierPeaks, ParametersFollowTheirFormulas) {
  // At 2 angstroms on this bench d = 2 / 1.9, and l^2 is 9/14 of h^2 + k^2 + l^2.
  const double d = 2 / 1.9;
  // The squared indices sum to 1 + 4 + 9 = 14, which makes the cubic side about 3.94 angstroms.
  const double side = d * std::sqrt(14.0);
  const double time = 2 * TOFCON * PeakBench::kFlightPath;
  // Two sides are stretched by 0.002 and the third by 0.004. The first two indices give 1 + 4 = 5
  // over the one square, the last gives 9 over the other.
  const double shiftedD = 1 / std::sqrt(5 / square(side + 0.002) + 9 / square(side + 0.004));
  // Each row repeats the formula with the numbers put in. SIGM of function 1 is a root of a
  // polynomial in the wavelength, sqrt(60 + 100 + 64) or about 14.97; GAMM of function 6 also
  // takes the mixed products of the indices, 2, 6 and 3, and comes to 2 * 15.9 / 14, about 2.271.
  const struct {
    int number, parameter;
    double value;
  } cases[] = {
      {1, SWCH, std::erfc(2 * (0.6 - 0.5)) / 2},
      {1, TAUF, 3 + 2 * 2},
      {1, TAUS, 6 + 5 * 2},
      {1, SIGM, std::sqrt(60 + 25 * 4 + 4 * 16)},
      {2, GAMM, 0.5 + 0.4 * 2 + 0.2 * 4},
      {3, CANI, 0.003 * time * 9 / 14},
      {4, SWCH, std::exp(-3.0 / 4)},
      {4, POWR, 0.8},
      {5, ESIG, 9.0 / 14 * 2 * std::sqrt(20 + 6 * 4)},
      {5, SHFT, time * (shiftedD / d - 1)},
      {6, GAMM, 2 * (1 * 1 + 0.8 * 4 + 1.2 * 9 + 0.3 * 2 - 0.2 * 6 + 0.5 * 3) / 14},
      {8, GSTR, d * d * std::sqrt(1 * 1 + 2 * 4 + 1.5 * 9) / side},
      {8, GPSZ, d * d * d * std::sqrt(0.5 * 1 + 0.3 * 4 + 0.8 * 9) / side},
      {12, MSIG, std::sqrt(90 + 40 * 4 + 5 * 16)},
      {12, MGAM, 1 + 0.6 * 2 + 0.1 * 4},
  };
  for (const auto& c : cases) {
    PeakBench bench = flightPeak(c.number);
    bench.peak.satellite = c.number == 12;
    const PeakParameters found = bench.shape->parameters(bench.setting(), bench.peak);
    // The allowed error is a fraction of the expected value, so every value in the table above
    // must be positive; a negative one would allow nothing.
    EXPECT_NEAR(found.value[c.parameter], c.value, 1e-6 * c.value)
        << c.number << " " << c.parameter;
  }
}

TEST(FourierPeaks, ParametersHaveExactDerivativesInAnObliqueCell) {
  for (const int number : {1, 2, 3, 4, 5, 6, 8, 12}) {
    PeakBench bench = flightPeak(number);
    bench.peak.satellite = true;
    bench.cell.direct.side[2] *= 1.3;
    // The products are not worked out from the sides above. That does no harm here, as the
    // derivatives and their differences start from the same setting.
    bench.cell.reciprocal.products = {0.06, 0.05, 0.04, 0.01, -0.005, 0.02};
    const auto found = [&] { return bench.shape->parameters(bench.setting(), bench.peak); };
    for (int i = 0; i < countOf(bench.table.parameters); ++i) {
      for (int j = 0; j < countOf(bench.table.parameters[i].coefficients); ++j) {
        // The analytic derivative below is an argument, so it is evaluated before the call starts
        // to move this coefficient.
        Real& moving = coefficient(bench, i, j);
        // The differences of SWCH are those of an approximation to erfc.
        EXPECT_TRUE(matchesDifferences(
            {found().byCoefficient[i][j]}, moving, 1e-3 * moving,
            [&] { return std::vector{found().value[i]}; }, i == SWCH ? 1e-4 : 1e-6))
            << "function " << number << ", parameter " << i << ", coefficient " << j;
      }
    }
  }
}

TEST(FourierPeaks, OnlyTheLateSideOfTheWindowHasTheTailAndAPositiveShift) {
  for (const Real sign : {1.0F, -1.0F}) {
    PeakBench bench = flightPeak(5);
    // Both coefficients of SHFT change sign together, which turns the whole shift round and leaves
    // its size alone.
    coefficient(bench, SHFT, 0) *= sign;
    coefficient(bench, SHFT, 1) *= sign;
    const PeakValues p = bench.shape->parameters(bench.setting(), bench.peak).value;
    const double tail = 7 * (p[SWCH] * p[TAUF] + (1 - p[SWCH]) * p[TAUS]);
    const double shift = std::abs(p[SHFT]);
    // The early side has no decay term, and counts the shift only when it is negative.
    EXPECT_NEAR(bench.peak.centre.position - bench.window().low,
                5 * p[SIGM] + 10 * p[GAMM] + (sign < 0 ? shift : 0), 1e-9);
    // The late side allows for the size of the shift whichever its sign. The Gaussian and the
    // decay join as a root of squares, so the longer one dominates, while the Lorentzian reach is
    // added in full.
    EXPECT_NEAR(bench.window().high - bench.peak.centre.position,
                std::hypot(5 * p[SIGM], tail) + 10 * p[GAMM] + shift, 1e-9);
  }
}

// Passing each shape a separation equal to its own full width must give the same weight for all of
// them; a shape that measured itself by another width would miss it.
TEST(FourierPeaks, OverlapIsMeasuredInTheWidthOfEachShape) {
  for (const int number : {2, 4, 8, 12}) {
    PeakBench bench = flightPeak(number);
    bench.peak.satellite = true;
    const PeakValues p = bench.shape->parameters(bench.setting(), bench.peak).value;
    double width = kFwhmPerSigma * p[number == 12 ? MSIG : SIGM];
    // An exponential decay falls to half its height after ln 2 times its time constant, which is
    // its share of the full width. Function 4 combines its two decays differently from the rest
    // and counts GAMM too.
    width += number == 4 ? kLn2 * 7 * (p[TAUF] + p[SWCH] * p[TAUS]) + p[GAMM]
                         : kLn2 * (p[SWCH] * p[TAUF] + (1 - p[SWCH]) * p[TAUS]);
    if (number == 8) width += p[GSTR] + p[GPSZ];
    const PairOverlap pair = bench.shape->overlap(bench.setting(), bench.peak, width, 0.99, 2);
    EXPECT_FALSE(pair.coincide);
    EXPECT_NEAR(pair.weight, std::exp(0.75), 1e-12) << number;
  }
}

TEST(FourierPeaks, SomeFunctionsTakeTheirOrderFromNFFTAndOthersFromTheTolerance) {
  const auto profileWith = [](int number, Real tolerance, int NFFT) {
    PeakBench bench = flightPeak(number);
    bench.table.parameters[SWCH].tolerance = tolerance;
    bench.NFFT = NFFT;
    return profileOf(bench);
  };
  for (const int number : {2, 4, 5, 6, 12}) {
    // The order is the whole part of the SWCH tolerance: 2.9 acts as 2, while 3 does not. NFFT
    // differs between the two sides to show that it has no say here.
    EXPECT_EQ(profileWith(number, 2.9F, 3), profileWith(number, 2, 1)) << number;
    EXPECT_NE(profileWith(number, 3, 1), profileWith(number, 2, 1)) << number;
  }
  for (const int number : {3, 8, 92}) {
    // Here the tolerance has no say, and an NFFT of 0 gives the same profile as 3.
    EXPECT_EQ(profileWith(number, 3, 0), profileWith(number, 2, 3)) << number;
    EXPECT_NE(profileWith(number, 3, 0), profileWith(number, 3, 1)) << number;
  }
  // Function 1 depends on neither, so its profiles agree although both settings differ.
  EXPECT_EQ(profileWith(1, 3, 3), profileWith(1, 0, 1));
}

TEST(FourierPeaks, AnOwnWidthReplacesTheParameterThatItsShapePairsItWith) {
  const struct {
    int number;
    bool satellite;
    std::vector<int> parameters;
  } cases[] = {{1, false, {SIGM}},       {2, false, {SIGM, GAMM}},  {3, false, {SIGM}},
               {4, false, {SWCH, SIGM}}, {5, false, {SIGM, GAMM}},  {6, false, {SIGM, GAMM}},
               {8, false, {GSTR, SIGM}}, {12, false, {SIGM, GAMM}}, {12, true, {MSIG, MGAM}},
               {92, false, {SIGM, GAMM}}};
  for (const auto& c : cases) {
    for (int width = 0; width < countOf(c.parameters); ++width) {
      SCOPED_TRACE(testing::Message() << "function " << c.number << ", width " << width);
      PeakBench bench = flightPeak(c.number);
      ASSERT_EQ(bench.shape->declare().ownWidths, countOf(c.parameters));
      bench.peak.satellite = c.satellite;
      const std::vector<double> computed = profileOf(bench);
      // A reference, not a copy: after every later prepare() it shows the new parameters.
      const PeakParameters& found = bench.prepared.parameters;
      const int parameter = c.parameters[width];
      ASSERT_EQ(found.widthParameter[width], parameter);

      // An own width equal to the computed one must leave the profile as it was. The reference to
      // the stored width is then used to move it.
      double& own = bench.peak.ownWidths[width].emplace(found.computedWidth[width]);
      EXPECT_THAT(profileOf(bench), Pointwise(DoubleNear(2e-5), computed));

      // Moves the own width away from the computed one, so that a derivative taken from the
      // computed width would no longer fit.
      own *= 1.2;
      bench.prepared.wanted.reset();
      const double x = bench.peak.centre.position;
      const auto height = [&] {
        bench.prepare();
        return std::vector{bench.at(x).value};
      };
      // Called for its prepare(): the derivative in the next statement is read before any
      // difference is taken, and would otherwise belong to the width before it was enlarged.
      height();
      EXPECT_TRUE(
          matchesDifferences({bench.at(x).byParameter[parameter]}, own, 1e-4, height, 0.02));
      // The width no longer comes from the cards, so moving their coefficients must not move it.
      EXPECT_THAT(found.byCoefficient[parameter], testing::Each(0));
      // In function 8 one own width stands for both GSTR and GPSZ, so the coefficients of both
      // must lose their effect.
      if (parameter == GSTR && c.number == 8) {
        EXPECT_THAT(found.byCoefficient[GPSZ], testing::Each(0));
      }
    }
  }
}

TEST(FourierPeaks, ImpossibleWidthsStopTheRunAndNameTheirCard) {
  const struct {
    int number, parameter;
    std::string word;
  } cases[] = {{1, SIGM, "SIGM"}, {92, SIGM, "SIGM"}, {4, SWCH, "SWCH"}, {5, ESIG, "ESIG"},
               {8, GSTR, "GSTR"}, {8, GPSZ, "GPSZ"},  {12, MSIG, "MSIG"}};
  for (const auto& c : cases) {
    PeakBench bench = flightPeak(c.number);
    bench.peak.satellite = true;
    coefficient(bench, c.parameter, 0) = -1e4;
    // The window needs the widths as well and is asked for first, on a bench not yet prepared, so
    // it has to find the fault by itself.
    EXPECT_THAT(stopMessage([&] { bench.window(); }), HasSubstr(c.word + " of phase 2, source 3"));
    EXPECT_THAT(stopMessage([&] { bench.prepare(); }), HasSubstr(c.word + " of phase 2, source 3"));
  }

  // A squared width whose terms are never negative names the limits that keep it possible; a
  // width that lower limits cannot hold names none.
  PeakBench negative = flightPeak(1);
  // At 2 angstroms the squared width becomes -10000 + 100 + 64 = -9836, hence the minus sign
  // expected in the message.
  coefficient(negative, SIGM, 0) = -1e4;
  EXPECT_THAT(stopMessage([&] { negative.prepare(); }),
              HasSubstr("SIGM of phase 2, source 3 gives an impossible squared width (-"));
  EXPECT_THAT(stopMessage([&] { negative.window(); }),
              HasSubstr("\n Lower limits keep it possible: L FUDG *S3 ALL SIGM GE 0 among the L "
                        "cards of phase 2 holds every coefficient of SIGM at 0 or above."));
  // SWCH of function 4 is an exponential, exp(-3 / 4) with the usual cards, and not a squared
  // width summed from terms, so no advice on limits may appear.
  PeakBench switching = flightPeak(4);
  coefficient(switching, SWCH, 0) = -1e4;
  EXPECT_THAT(stopMessage([&] { switching.prepare(); }), testing::Not(HasSubstr("Lower limits")));

  PeakBench noRange = flightPeak(1);
  for (auto& parameter : noRange.table.parameters) parameter.tolerance = 0;
  EXPECT_THAT(stopMessage([&] { noRange.prepare(); }), HasSubstr("impossible range"));
  PeakBench overflowing = flightPeak(4);
  coefficient(overflowing, POWR, 0) = -1e6;
  EXPECT_THAT(stopMessage([&] { overflowing.prepare(); }), HasSubstr("impossible height"));
}

// Unlike function 1, function 6 takes a negative squared width as zero and carries on. The
// derivatives go to zero with it, and the decays and the Lorentzian still make a peak.
TEST(FourierPeaks, Function6LetsItsGaussianVanish) {
  PeakBench bench = flightPeak(6);
  coefficient(bench, SIGM, 0) = -1e4;
  bench.prepare();
  EXPECT_EQ(bench.prepared.parameters.value[SIGM], 0);
  EXPECT_THAT(bench.prepared.parameters.byCoefficient[SIGM], testing::Each(0));
  EXPECT_GT(bench.at(bench.peak.centre.position + 5).value, 0.01);
}

TEST(FourierPeaks, CoincidingReflectionsShareATableOnlyIfTheirWidthsAgree) {
  PeakBench bench = flightPeak(6);
  const std::vector<double> first = profileOf(bench);
  // In the cubic cell 321 lies exactly where 123 does, but GAMM of function 6 depends on the
  // direction: about 2.329 instead of 2.271. The bench must therefore drop the table it has and
  // match one that never held it.
  bench.peak.indices = {3, 2, 1};
  PeakBench fresh = flightPeak(6);
  fresh.peak.indices = bench.peak.indices;
  EXPECT_EQ(profileOf(bench), profileOf(fresh));
  EXPECT_NE(profileOf(bench), first);
}

TEST(FourierPeaks, Function12KeepsALongSlowTail) {
  PeakBench twelve = flightPeak(12);
  PeakBench two = flightPeak(2);
  // The same change goes to both benches, and neither is marked as a satellite, so function 12
  // uses SIGM and GAMM and must agree with function 2 to the last bit.
  for (PeakBench* bench : {&twelve, &two}) coefficient(*bench, SWCH, 1) = 3;
  EXPECT_EQ(profileOf(twelve), profileOf(two));
}

TEST(FourierPeaks, TheGridFollowsFunction2InAnyOrderOfReflections) {
  PeakBench grid = flightPeak(92);
  PeakBench direct = flightPeak(2);
  grid.NFFT = 0;
  const auto expectAlike = [&](double time, double tolerance) {
    for (PeakBench* bench : {&grid, &direct}) {
      // A flight time is 1.9 * TOFCON * kFlightPath * d, so the argument is 1 / d. Both benches
      // are kept from call to call, which lets a stale table show up when the times jump about.
      bench->placeAt(1.9 * TOFCON * PeakBench::kFlightPath / time);
    }
    const std::vector<double> expected = profileOf(direct);
    const double height = *std::max_element(expected.begin(), expected.end());
    EXPECT_THAT(profileOf(grid), Pointwise(DoubleNear(tolerance * height), expected)) << time;
  };
  // A node's table has the rows of the longest peak of the grid, and so a little more of the far
  // tail than the peak's own table would have.
  for (const double between : {29000, 5300, 17000, 4500, 33000}) expectAlike(between, 1e-4);
  for (const double onANode : {5000, 30000}) expectAlike(onANode, 1e-4);
  // Beyond either end of the grid no interpolation is left, so the agreement is far closer.
  for (const double offTheGrid : {3000, 50000}) expectAlike(offTheGrid, 1e-9);

  // The variance is now negative at the node below the data, but nowhere within them.
  for (PeakBench* bench : {&grid, &direct}) coefficient(*bench, SIGM, 0) = -22;
  // Nearer to the node without a possible width the interpolation may be ten times less exact, but
  // the run must not stop.
  expectAlike(5500, 1e-3);
  // Without an upper end to the data there is no grid to use: 17000, interpolated above to 1e-4,
  // now agrees to 1e-9.
  grid.instrument.maximum = 0;
  expectAlike(17000, 1e-9);
}

}  // namespace
}  // namespace talvex
