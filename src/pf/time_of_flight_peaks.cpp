#include "pf/time_of_flight_peaks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "pf/fourier_peak.h"
#include "pf/peak_grid.h"
#include "pf/time_of_flight_parameters.h"
#include "pf/time_of_flight_position.h"
#include "pf/time_of_flight_spectra.h"

namespace talvex {

using namespace flight;

namespace {

/// The four parameters that every function starts with, and then `more`.
ShapeDeclaration declaration(int ownWidths, const std::vector<ShapeDeclaration::Parameter>& more) {
  ShapeDeclaration shape{{{"SWCH", 2}, {"TAUF", 2}, {"TAUS", 2}, {"SIGM", 3}}, ownWidths};
  shape.parameters.insert(shape.parameters.end(), more.begin(), more.end());
  return shape;
}

/// How far one broadening reaches. A width that has refined to below zero still takes room.
double reachOf(const PeakSetting& setting, const PeakValues& p, int parameter) {
  return setting.tolerance(parameter) * std::abs(p[parameter]);
}

/// How far the tail reaches when the two decays are mixed.
double mixedTail(const PeakSetting& setting, const PeakValues& p) {
  return p[SWCH] * setting.tolerance(TAUF) * p[TAUF] +
         (1 - p[SWCH]) * setting.tolerance(TAUS) * p[TAUS];
}

/// The same when the slow decay follows the fast one.
double successiveTail(const PeakSetting& setting, const PeakValues& p) {
  return setting.tolerance(TAUF) * p[TAUF] + p[SWCH] * setting.tolerance(TAUS) * p[TAUS];
}

/// The tail adds to the Gaussian in quadrature, and only on the late side. `wings` is the reach of
/// the Lorentzian and whatever else widens both sides; `further` that of a Gaussian that broadens
/// the peak further, which adds in quadrature as variances add.
/// `lorentzian` is the full width of all Lorentzians together.
PeakExtent extentOf(const PeakSetting& setting, const PeakValues& p, double tail, double wings,
                    double lorentzian, int sigma = SIGM, double further = 0) {
  const double gaussian = std::hypot(reachOf(setting, p, sigma), further);
  const double late = std::sqrt(square(gaussian) + square(tail)) + wings;
  const double meanDecay = p[SWCH] * p[TAUF] + (1 - p[SWCH]) * p[TAUS];
  return {.below = gaussian + wings,
          .above = late,
          .table = late,
          .overlapWidth = kLn2 * meanDecay + kFwhmPerSigma * std::abs(p[sigma]),
          .gaussian = std::abs(p[sigma]),
          .lorentzian = std::abs(lorentzian),
          .decay = std::max(std::abs(p[TAUF]), std::abs(p[TAUS])),
          .lorentzianReach = wings};
}

/// The order of the functions that heed "L PKFN NFFT"; 0 there leaves it to the tolerance of SWCH.
int orderFromNFFT(const PeakSetting& setting) {
  return setting.NFFT != 0 ? setting.NFFT : truncated(setting.tolerance(SWCH));
}

/// Every parameter is a time, except the shares SWCH and SIZE (and the POWR of function 4).
class FlightPeak : public FourierPeak {
 protected:
  PeakValues dimensions() const override { return {0, 1, 1, 1, 1, 1, 1, 0}; }
};

/// A fast and a slow decay, convolved with a Gaussian.
class PFTF01 final : public FlightPeak {
  ShapeDeclaration declare() const override { return declaration(1, {}); }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF01(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return decaysAndGaussian(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    return extentOf(setting, p, mixedTail(setting, p), 0, 0);
  }
  int order(const PeakSetting&) const override { return 1; }
};

/// Function 1 convolved with a Lorentzian.
class PFTF02 : public FlightPeak {
 protected:
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const override { return 1 << GAMM; }
  ShapeDeclaration declare() const override { return declaration(2, {{"GAMM", 3}}); }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF02(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return FTSUB2(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    return extentOf(setting, p, mixedTail(setting, p), reachOf(setting, p, GAMM), p[GAMM]);
  }
};

/// Function 2 with a one-sided broadening that grows toward c*.
class PFTF03 final : public FlightPeak {
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const override { return 1 << GAMM; }
  ShapeDeclaration declare() const override { return declaration(1, {{"GAMM", 3}, {"CANI", 1}}); }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF03(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return FTSUB3(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    const double wings = reachOf(setting, p, GAMM) + reachOf(setting, p, CANI);
    PeakExtent reach = extentOf(setting, p, mixedTail(setting, p), wings, p[GAMM]);
    reach.lorentzianReach = reachOf(setting, p, GAMM);  // the broadening of CANI ends
    return reach;
  }
  int order(const PeakSetting& setting) const override { return orderFromNFFT(setting); }
};

/// A power-law pulse, part of it delayed by the slow decay, convolved with a Voigt.
class PFTF04 final : public FlightPeak {
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const override { return 1 << GAMM; }
  ShapeDeclaration declare() const override {
    ShapeDeclaration shape = declaration(2, {{"GAMM", 3}, {"POWR", 1}});
    shape.parameters[SWCH].coefficientCount = 1;
    return shape;
  }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF04(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return FTSUB4(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    const double tail = successiveTail(setting, p);
    PeakExtent reach = extentOf(setting, p, tail, reachOf(setting, p, GAMM), p[GAMM]);
    reach.overlapWidth = kLn2 * tail + kFwhmPerSigma * std::abs(p[SIGM]) + p[GAMM];
    // The pulse rises as a power before it decays, which lengthens its tail.
    reach.decay = std::max(std::abs(p[TAUS]), (1 + std::max(p[POWR], 0.0)) * std::abs(p[TAUF]));
    return reach;
  }
  PeakValues dimensions() const override {
    PeakValues powers = FlightPeak::dimensions();
    powers[POWR] = 0;
    return powers;
  }
};

/// Function 2 mixed with a broadened and displaced copy of itself.
class PFTF05 final : public PFTF02 {
  ShapeDeclaration declare() const override {
    return declaration(2, {{"GAMM", 3}, {"ESIG", 2}, {"SHFT", 2}, {"SIZE", 1}});
  }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF05(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return FTSUB5(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    // The broadened copy reaches as far as the Gaussians of SIGM and ESIG together.
    PeakExtent reach = extentOf(setting, p, mixedTail(setting, p), reachOf(setting, p, GAMM),
                                p[GAMM], SIGM, reachOf(setting, p, ESIG));
    reach.below += std::max(-p[SHFT], 0.0);
    reach.above += std::abs(p[SHFT]);
    reach.table = reach.above;
    return reach;
  }
};

/// Function 2 with a Lorentzian width that depends on the direction of the reflection.
class PFTF06 final : public PFTF02 {
  ShapeDeclaration declare() const override {
    ShapeDeclaration shape = declaration(2, {{"GAMM", 6}});
    shape.wideTolerance = true;
    return shape;
  }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF06(setting, peak);
  }
};

/// Function 1 convolved with Lorentzians for strain and for particle size.
class PFTF08 final : public FlightPeak {
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const override {
    return (1 << GSTR) | (1 << GPSZ);
  }
  ShapeDeclaration declare() const override { return declaration(2, {{"GSTR", 6}, {"GPSZ", 6}}); }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF08(setting, peak);
  }
  PeakSpectrum spectrum(const Peak&, const PeakValues& p, double omega) const override {
    return FTSUB8(p, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak&, const PeakValues& p) const override {
    const double wings = reachOf(setting, p, GSTR) + reachOf(setting, p, GPSZ);
    PeakExtent reach =
        extentOf(setting, p, mixedTail(setting, p), wings, std::abs(p[GSTR]) + std::abs(p[GPSZ]));
    reach.overlapWidth += p[GSTR] + p[GPSZ];
    return reach;
  }
  int order(const PeakSetting& setting) const override { return orderFromNFFT(setting); }
};

/// Function 2 with separate widths for magnetic satellites.
class PFTF12 final : public FlightPeak {
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak& peak) const override {
    return 1 << (peak.satellite ? MGAM : GAMM);
  }
  ShapeDeclaration declare() const override {
    return declaration(2, {{"GAMM", 3}, {"MSIG", 3}, {"MGAM", 3}});
  }
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDTF12(setting, peak);
  }
  PeakSpectrum spectrum(const Peak& peak, const PeakValues& p, double omega) const override {
    return FTSB12(p, peak.satellite, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak& peak,
                    const PeakValues& p) const override {
    const int sigma = peak.satellite ? MSIG : SIGM;
    const int gamma = peak.satellite ? MGAM : GAMM;
    const double wings = reachOf(setting, p, gamma);
    PeakExtent reach = extentOf(setting, p, mixedTail(setting, p), wings, p[gamma], sigma);
    // The table is sized like that of function 4, but never so short that it cuts off the tail.
    const PeakExtent likeFour =
        extentOf(setting, p, successiveTail(setting, p), wings, p[gamma], sigma);
    reach.table = std::max(reach.table, likeFour.table);
    return reach;
  }
};

/// All that the tables of a grid depend on.
std::vector<double> gridRecipe(const PeakSetting& setting) {
  std::vector<double> recipe = {setting.instrument.minimum, setting.instrument.maximum,
                                static_cast<double>(setting.NFFT), setting.centre.zero.value};
  for (const Refinable& coefficient : setting.centre.coefficients) {
    recipe.push_back(coefficient.value);
  }
  for (const PeakFunctionTable::Parameter& parameter : setting.table.parameters) {
    recipe.push_back(parameter.tolerance);
    for (const Refinable& coefficient : parameter.coefficients) recipe.push_back(coefficient.value);
  }
  return recipe;
}

/// Function 2, interpolated between tables at times of flight in geometric progression.
class PFTF92 final : public PFTF02 {
  /// The grid is made again only when a cycle has changed what it depends on.
  void beginPass(const PeakSetting& setting) override {
    std::vector<double> recipe = gridRecipe(setting);
    if (recipe == gridRecipe_) return;
    gridRecipe_ = std::move(recipe);
    // The nodes are tabulated with the same rows on each side, so that their rows can be mixed.
    const auto nodeAt = [&](double position) -> std::optional<Peak> {
      Peak node;
      node.centre.position = position;
      node.centre.wavelength = PCTF91::wavelengthAt(setting.centre, position);
      // The outer nodes lie beyond the data, where the coefficients need not make sense.
      const double variance = gaussianVariance(setting, SIGM, node.centre.wavelength);
      if (!(node.centre.wavelength > 0 && variance >= 0 && std::isfinite(variance))) {
        return std::nullopt;
      }
      return node;
    };
    Rows rows;
    for (const double position :
         PeakGrid::positions(setting.instrument.minimum, setting.instrument.maximum)) {
      if (const auto node = nodeAt(position)) {
        const Rows needed = rowsOf(setting, *node, FDTF02(setting, *node).value);
        rows = {std::max(rows.below, needed.below), std::max(rows.above, needed.above)};
      }
    }
    const auto tabulateNode = [&](double position) -> std::shared_ptr<const PeakTable> {
      const auto node = nodeAt(position);
      if (!node) return nullptr;
      const auto all = std::bitset<kMaxPeakParameters>().set();
      return tabulateWithRows(setting, *node, FDTF02(setting, *node).value, all, rows);
    };
    grid_ = PeakGrid(setting.instrument.minimum, setting.instrument.maximum, tabulateNode);
  }

  /// A reflection that the grid cannot serve, or that has widths of its own, is transformed.
  std::shared_ptr<const PeakTable> tabulate(const PeakSetting& setting, const Peak& peak,
                                            const PeakValues& p,
                                            std::bitset<kMaxPeakParameters> wanted) const override {
    const bool ownWidths = peak.ownWidths[0] || peak.ownWidths[1];
    const auto fromGrid = ownWidths ? nullptr : grid_.interpolate(peak.centre.position);
    return fromGrid ? fromGrid : PFTF02::tabulate(setting, peak, p, wanted);
  }

  int order(const PeakSetting& setting) const override { return orderFromNFFT(setting); }

  PeakGrid grid_;
  std::vector<double> gridRecipe_;
};

}  // namespace

std::unique_ptr<PeakShape> timeOfFlightShape(int number) {
  switch (number) {
    case 1:
      return std::make_unique<PFTF01>();
    case 2:
      return std::make_unique<PFTF02>();
    case 3:
      return std::make_unique<PFTF03>();
    case 4:
      return std::make_unique<PFTF04>();
    case 5:
      return std::make_unique<PFTF05>();
    case 6:
      return std::make_unique<PFTF06>();
    case 8:
      return std::make_unique<PFTF08>();
    case 12:
      return std::make_unique<PFTF12>();
    case 92:
      return std::make_unique<PFTF92>();
    default:
      return nullptr;
  }
}

}  // namespace talvex
