#include "pf/time_of_flight_parameters.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include "lib/numerics/special_functions.h"
#include "pf/shape_support.h"
#include "pf/time_of_flight_spectra.h"

namespace talvex {

using namespace flight;

namespace {

/// What each coefficient of a parameter is multiplied by.
using Terms = std::array<double, kMaxPeakCoefficients>;

/// The coefficients of SHFT are changes of the cell sides, in this many angstroms.
constexpr double kShiftUnit = 0.001;

double sumOfTerms(const PeakSetting& setting, int parameter, const Terms& terms) {
  const auto& coefficients = setting.table.parameters[parameter].coefficients;
  double sum = 0;
  for (int j = 0; j < countOf(coefficients); ++j) sum += coefficients[j].value * terms[j];
  return sum;
}

Terms varianceTerms(double wavelength) {
  return {1, square(wavelength), square(square(wavelength))};
}

Terms varianceTermsByWavelength(double wavelength) {
  return {0, 2 * wavelength, 4 * wavelength * square(wavelength)};
}

/// Builds the parameters of one reflection from the formulas that the shapes share, into the
/// result of the function that uses it, which is then returned without a copy.
struct Builder {
  const PeakSetting& setting;
  const Peak& peak;
  PeakParameters& result;
  const double wavelength = peak.centre.wavelength;
  /// Only the cell moves the wavelength, so the rates are wanted only where it places the peak.
  const bool followsWavelength = peak.centre.wavelengthByPosition != 0;

  /// The sum of the coefficients times their terms.
  void linear(int parameter, const Terms& terms) {
    result.value[parameter] = sumOfTerms(setting, parameter, terms);
    result.byCoefficient[parameter] = terms;
  }

  /// `scale` times the root of that sum. At zero, where the slope is infinite, the coefficients
  /// get no derivatives.
  void root(int parameter, std::string_view word, const Terms& terms, double scale = 1) {
    const double sum = sumOfTerms(setting, parameter, terms);
    const double size = std::sqrt(requireNotNegative(setting, peak, word, "squared width", sum));
    result.value[parameter] = scale * size;
    if (size == 0) return;
    for (int j = 0; j < kMaxPeakCoefficients; ++j) {
      result.byCoefficient[parameter][j] = scale * terms[j] / (2 * size);
    }
  }

  /// How a parameter of `linear` moves with the wavelength, its terms moving as `byWavelength`.
  void linearRate(int parameter, const Terms& byWavelength) {
    result.byWavelength[parameter] = sumOfTerms(setting, parameter, byWavelength);
  }

  /// The same for one of `root`, whose scale also moves.
  void rootRate(int parameter, const Terms& byWavelength, double scale = 1,
                double scaleByWavelength = 0) {
    const double size = scale != 0 ? result.value[parameter] / scale : 0;
    if (size == 0) return;
    result.byWavelength[parameter] =
        scaleByWavelength * size +
        scale * sumOfTerms(setting, parameter, byWavelength) / (2 * size);
  }

  void timeConstants() {
    linear(TAUF, {1, wavelength});
    linear(TAUS, {1, wavelength});
    if (followsWavelength) {
      linearRate(TAUF, {0, 1});
      linearRate(TAUS, {0, 1});
    }
  }

  /// The fast decay takes over from the slow one as the wavelength shortens.
  void decays() {
    const double steepness = setting.coefficient(SWCH, 0);
    const double fromMiddle = setting.coefficient(SWCH, 1) - 1 / wavelength;
    const double slope = -std::numbers::inv_sqrtpi * std::exp(-square(steepness * fromMiddle));
    result.value[SWCH] = 0.5 * ERFNC(steepness * fromMiddle);
    result.byCoefficient[SWCH] = {fromMiddle * slope, steepness * slope};
    if (followsWavelength) result.byWavelength[SWCH] = slope * steepness / square(wavelength);
    timeConstants();
  }

  void gaussian(int parameter = SIGM, std::string_view word = "SIGM") {
    root(parameter, word, varianceTerms(wavelength));
    if (followsWavelength) rootRate(parameter, varianceTermsByWavelength(wavelength));
  }

  void lorentzian(int parameter = GAMM) {
    linear(parameter, {1, wavelength, square(wavelength)});
    if (followsWavelength) linearRate(parameter, {0, 1, 2 * wavelength});
  }

  /// Puts in the parameters that the own widths of a reflection stand for.
  void ownWidths(std::initializer_list<int> parameters) {
    int width = 0;
    for (const int parameter : parameters) exchangeOwnWidth(peak, width++, parameter, result);
  }
};

Builder decaysAndVoigt(const PeakSetting& setting, const Peak& peak, PeakParameters& result) {
  Builder build{setting, peak, result};
  build.decays();
  build.gaussian();
  build.lorentzian();
  return build;
}

}  // namespace

double gaussianVariance(const PeakSetting& setting, int parameter, double wavelength) {
  return sumOfTerms(setting, parameter, varianceTerms(wavelength));
}

PeakParameters FDTF01(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build{setting, peak, result};
  build.decays();
  build.gaussian();
  build.ownWidths({SIGM});
  return result;
}

PeakParameters FDTF02(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  decaysAndVoigt(setting, peak, result).ownWidths({SIGM, GAMM});
  return result;
}

PeakParameters FDTF03(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build = decaysAndVoigt(setting, peak, result);
  const CellShape& cell = setting.cell.reciprocal;
  const Vec3& h = peak.indices;
  // The broadening is a share of the time of flight, so it also grows as the peak moves.
  const double inverseDSquared = SCLPRD(cell, h, h);
  const double alongC = cell.products[2] * square(h[2]) / inverseDSquared;
  build.linear(CANI, {peak.centre.position * alongC});
  const double coefficient = setting.coefficient(CANI, 0);
  result.byPosition[CANI] = coefficient * alongC;
  // The share along c* follows the cell and, for a satellite, the propagation vector.
  const double perShare = coefficient * peak.centre.position / inverseDSquared;
  const QuadraticProducts byProduct = CELDER(h);
  for (int i = 0; i < countOf(byProduct); ++i) {
    result.byCellProduct[CANI][i] = -perShare * alongC * byProduct[i];
  }
  result.byCellProduct[CANI][2] += perShare * square(h[2]);
  for (int i = 0; i < 3; ++i) {
    result.byIndices[CANI][i] = -perShare * alongC * 2 * SCLPRD(cell, h, Mat3::identity()[i]);
  }
  result.byIndices[CANI][2] += perShare * 2 * cell.products[2] * h[2];
  build.ownWidths({SIGM, GAMM});
  return result;
}

PeakParameters FDTF04(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build{setting, peak, result};
  const double wavelengthSquared = square(build.wavelength);
  const double slowShare = std::exp(-setting.coefficient(SWCH, 0) / wavelengthSquared);
  build.result.value[SWCH] = slowShare;
  build.result.byCoefficient[SWCH] = {-slowShare / wavelengthSquared};
  if (build.followsWavelength) {
    build.result.byWavelength[SWCH] =
        2 * setting.coefficient(SWCH, 0) * slowShare / (wavelengthSquared * build.wavelength);
  }
  build.timeConstants();
  build.gaussian();
  build.lorentzian();
  build.linear(POWR, {1});
  build.ownWidths({SWCH, SIGM});
  return result;
}

PeakParameters FDTF05(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build = decaysAndVoigt(setting, peak, result);
  build.linear(SIZE, {1});

  // Both components are taken as tetragonal; the second has slightly different sides a and c.
  const double inPlane = square(peak.indices[0]) + square(peak.indices[1]);
  const double alongC = square(peak.indices[2]);
  const auto spacing = [&](double a, double c) {
    return 1 / std::sqrt(inPlane / (a * a) + alongC / (c * c));
  };
  const double a = setting.cell.direct.side[0];
  const double c = setting.cell.direct.side[2];
  const double d = spacing(a, c);
  const double esigScale = build.wavelength * alongC * square(d / c);
  build.root(ESIG, "ESIG", {1, square(build.wavelength)}, esigScale);
  if (build.followsWavelength) {
    build.rootRate(ESIG, {0, 2 * build.wavelength}, esigScale, alongC * square(d / c));
  }

  const double secondA = a + kShiftUnit * setting.coefficient(SHFT, 0);
  const double secondC = c + kShiftUnit * setting.coefficient(SHFT, 1);
  const double secondD = spacing(secondA, secondC);
  const double flightPath = setting.centre.coefficients[0].value;
  const double timePerAngstrom = TOFCON * flightPath * setting.instrument.twoSinTheta;
  build.result.value[SHFT] = timePerAngstrom * (secondD - d);
  build.result.byCoefficient[SHFT] = {
      timePerAngstrom * kShiftUnit * inPlane * std::pow(secondD / secondA, 3),
      timePerAngstrom * kShiftUnit * alongC * std::pow(secondD / secondC, 3)};
  if (flightPath != 0) build.result.byFlightPath[SHFT] = build.result.value[SHFT] / flightPath;
  build.ownWidths({SIGM, GAMM});
  return result;
}

PeakParameters FDTF06(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build{setting, peak, result};
  build.decays();
  // This function lets the Gaussian vanish where its variance would be negative.
  if (gaussianVariance(setting, SIGM, build.wavelength) > 0) build.gaussian();

  const Vec3 q = ORTHO::toOrthogonal(setting.cell, Space::kReciprocal, peak.indices);
  const double scale =
      build.wavelength / SCLPRD(setting.cell.reciprocal, peak.indices, peak.indices);
  build.linear(GAMM, {scale * q[0] * q[0], scale * q[1] * q[1], scale * q[2] * q[2],
                      scale * q[0] * q[1], scale * q[1] * q[2], scale * q[0] * q[2]});
  if (build.followsWavelength) result.byWavelength[GAMM] = result.value[GAMM] / build.wavelength;
  build.ownWidths({SIGM, GAMM});
  return result;
}

PeakParameters FDTF08(const PeakSetting& setting, const Peak& peak) {
  PeakParameters result;
  Builder build{setting, peak, result};
  build.decays();
  build.gaussian();

  const QuadraticProducts indexProducts = CELDER(peak.indices);
  Terms terms{};
  for (int j = 0; j < countOf(indexProducts); ++j) {
    terms[j] = setting.cell.reciprocal.products[j] * indexProducts[j];
  }
  const double d = 1 / peak.centre.dStar;
  build.root(GSTR, "GSTR", terms, d * d);
  build.root(GPSZ, "GPSZ", terms, d * d * d);
  // The spacing is in proportion to the wavelength of the reflection.
  if (build.followsWavelength) {
    result.byWavelength[GSTR] = 2 * result.value[GSTR] / build.wavelength;
    result.byWavelength[GPSZ] = 3 * result.value[GPSZ] / build.wavelength;
  }

  // The first own width is the sum of the Lorentzian widths. The peak depends on nothing but that
  // sum, so its derivative is that of either.
  build.ownWidths({GSTR, SIGM});
  result.computedWidth[0] += result.value[GPSZ];
  if (peak.ownWidths[0]) {
    result.value[GSTR] = result.value[GPSZ] = *peak.ownWidths[0] / 2;
    result.byCoefficient[GPSZ] = {};
  }
  return result;
}

PeakParameters FDTF12(const PeakSetting& setting, const Peak& peak) {
  if (!peak.satellite) return FDTF02(setting, peak);
  PeakParameters result;
  Builder build{setting, peak, result};
  build.decays();
  build.gaussian(MSIG, "MSIG");
  build.lorentzian(MGAM);
  build.ownWidths({MSIG, MGAM});
  return result;
}

}  // namespace talvex
