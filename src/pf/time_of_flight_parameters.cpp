#include "pf/time_of_flight_parameters.h"

#include <algorithm>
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
    if (sum < 0 && std::ranges::all_of(terms, [](double term) { return term >= 0; })) {
      stopOnNegativeSquaredWidth(setting, peak, word, sum);
    }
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

/// The derivatives of element (row, column) of the direct metric with respect to A* to F*: the
/// direct metric G is the inverse of the reciprocal one, so dG = -G dG* G.
QuadraticProducts directMetricByProducts(const CellParameters& cell, int row, int column) {
  const Mat3 g = metricTensor(cell.direct.products);
  QuadraticProducts derivatives{};
  for (int i = 0; i < 6; ++i) {
    const auto [p, q] = kAxesOfProduct[i];
    derivatives[i] = -g[row][p] * g[q][column] - (p == q ? 0 : g[row][q] * g[p][column]);
  }
  return derivatives;
}

/// The element (p, q) of a symmetric matrix that A* to F* stand for: 1 where product i stands.
Mat3 productUnit(int i) {
  Mat3 unit{};
  unit[kAxesOfProduct[i][0]][kAxesOfProduct[i][1]] = 1;
  unit[kAxesOfProduct[i][1]][kAxesOfProduct[i][0]] = 1;
  return unit;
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

  // Both follow the sides a and c, and so the cell, the wavelength held.
  const double d2 = d * d;
  const double esigSize = esigScale != 0 ? result.value[ESIG] / esigScale : 0;
  const double esigByA =
      esigSize * 2 * build.wavelength * alongC * d2 * d2 * inPlane / (c * c * a * a * a);
  const double esigByC = esigSize * build.wavelength * alongC *
                         (2 * d2 * d2 * alongC / std::pow(c, 5) - 2 * d2 / (c * c * c));
  const double shiftByA =
      timePerAngstrom * inPlane * (std::pow(secondD / secondA, 3) - std::pow(d / a, 3));
  const double shiftByC =
      timePerAngstrom * alongC * (std::pow(secondD / secondC, 3) - std::pow(d / c, 3));
  const QuadraticProducts aSquaredByProduct = directMetricByProducts(setting.cell, 0, 0);
  const QuadraticProducts cSquaredByProduct = directMetricByProducts(setting.cell, 2, 2);
  for (int i = 0; i < 6; ++i) {
    const double aByProduct = aSquaredByProduct[i] / (2 * a);
    const double cByProduct = cSquaredByProduct[i] / (2 * c);
    result.byCellProduct[ESIG][i] = esigByA * aByProduct + esigByC * cByProduct;
    result.byCellProduct[SHFT][i] = shiftByA * aByProduct + shiftByC * cByProduct;
  }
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
  const auto gammaOf = [&](const Vec3& q, const Vec3& byQ) {
    const std::array<double, 6> terms = {2 * q[0] * byQ[0],
                                         2 * q[1] * byQ[1],
                                         2 * q[2] * byQ[2],
                                         q[0] * byQ[1] + byQ[0] * q[1],
                                         q[1] * byQ[2] + byQ[1] * q[2],
                                         q[0] * byQ[2] + byQ[0] * q[2]};
    double sum = 0;
    for (int j = 0; j < 6; ++j) sum += setting.coefficient(GAMM, j) * terms[j];
    return sum;
  };
  // The orthogonal components follow the cell: the reciprocal orthogonalisation U is upper
  // triangular with U^T U = G*, so dU = Phi(U^-T dG* U^-1) U, Phi taking the upper triangle with
  // half the diagonal; U^-T is the direct orthogonalisation.
  const Mat3& direct = setting.cell.direct.toOrthogonal;
  const Mat3& reciprocal = setting.cell.reciprocal.toOrthogonal;
  const QuadraticProducts byProduct = CELDER(peak.indices);
  const double inverseDSquared = SCLPRD(setting.cell.reciprocal, peak.indices, peak.indices);
  for (int i = 0; i < 6; ++i) {
    Mat3 phi = direct * productUnit(i) * TRANSQ(direct);
    for (int row = 0; row < 3; ++row) {
      phi[row][row] /= 2;
      for (int column = 0; column < row; ++column) phi[row][column] = 0;
    }
    const Vec3 byQ = (phi * reciprocal) * peak.indices;
    result.byCellProduct[GAMM][i] =
        scale * gammaOf(q, byQ) - result.value[GAMM] * byProduct[i] / inverseDSquared;
  }
  for (int i = 0; i < 3; ++i) {
    const Vec3 byQ = reciprocal * Mat3::identity()[i];
    result.byIndices[GAMM][i] =
        scale * gammaOf(q, byQ) -
        result.value[GAMM] * 2 *
            SCLPRD(setting.cell.reciprocal, peak.indices, Mat3::identity()[i]) / inverseDSquared;
  }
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
  // The terms also follow the cell, and a satellite's indices, the spacing held.
  for (const auto& [parameter, scale] : {std::pair(GSTR, d * d), std::pair(GPSZ, d * d * d)}) {
    const double size = result.value[parameter] / scale;
    if (size == 0) continue;
    const double perTerm = scale / (2 * size);
    const Vec3& h = peak.indices;
    const std::array<Vec3, 6> indexProductsByIndex = {
        Vec3(2 * h[0], 0, 0),        Vec3(0, 2 * h[1], 0),        Vec3(0, 0, 2 * h[2]),
        Vec3(0, 2 * h[2], 2 * h[1]), Vec3(2 * h[2], 0, 2 * h[0]), Vec3(2 * h[1], 2 * h[0], 0)};
    for (int j = 0; j < countOf(indexProducts); ++j) {
      const double coefficient = setting.coefficient(parameter, j);
      result.byCellProduct[parameter][j] = perTerm * coefficient * indexProducts[j];
      result.byIndices[parameter] +=
          perTerm * coefficient * setting.cell.reciprocal.products[j] * indexProductsByIndex[j];
    }
  }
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
    result.byCellProduct[GPSZ] = {};
    result.byIndices[GPSZ] = {};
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
