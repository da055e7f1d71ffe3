#pragma once

// The peak shapes as their physics defines them: each the convolution of its line, pulse and
// instrument functions, worked out by adaptive quadrature or in closed form, and never from the
// tables or transforms that the program uses. Each profile is normalised to unit area (the K alpha
// 2 line adds half as much again) and is a function of the distance from the peak's position.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace talvex::physics {

using Profile = std::function<double(double)>;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180;

/// The error that each profile allows itself, as a fraction of its height: far below the errors
/// that the comparisons look for. An inner quadrature mostly keeps to a tenth of it.
inline constexpr double kPrecision = 1e-7;

/// One piece of an integral by the Gauss-Kronrod 7-15 pair: the Kronrod sum and its
/// difference from the Gauss sum.
struct KronrodPiece {
  double from = 0;
  double to = 0;
  double sum = 0;
  double error = 0;
};

template <class Function>
KronrodPiece kronrodPiece(const Function& function, double from, double to) {
  static constexpr std::array<double, 8> kNodes = {
      0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
      0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
      0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
      0.207784955007898467600689403773245, 0.0};
  static constexpr std::array<double, 8> kKronrod = {
      0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
      0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
      0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
      0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
  static constexpr std::array<double, 4> kGauss = {
      0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
      0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
  const double half = (to - from) / 2;
  const double middle = (to + from) / 2;
  const double atMiddle = function(middle);
  double kronrod = kKronrod[7] * atMiddle;
  double gauss = kGauss[3] * atMiddle;
  double magnitude = kKronrod[7] * std::abs(atMiddle);
  for (int i = 0; i < 7; ++i) {
    const double below = function(middle - half * kNodes[i]);
    const double above = function(middle + half * kNodes[i]);
    kronrod += kKronrod[i] * (below + above);
    magnitude += kKronrod[i] * (std::abs(below) + std::abs(above));
    if (i % 2 == 1) gauss += kGauss[i / 2] * (below + above);
  }
  // Rounding sets a floor below which halving gains nothing.
  const double error = std::abs(half * (kronrod - gauss));
  return {from, to, half * kronrod, error > 1e-14 * std::abs(half) * magnitude ? error : 0};
}

/// The integral over [from, to] to the absolute error `tolerance`, halving the piece of the
/// largest error until the errors add up to no more than that, or there are 4000 pieces. Each of
/// `breaks` that lies inside, where the integrand has a kink or a narrow feature, starts a piece.
template <class Function>
double adaptiveIntegral(const Function& function, double from, double to, double tolerance,
                        std::vector<double> breaks = {}) {
  breaks.erase(
      std::remove_if(breaks.begin(), breaks.end(), [&](double b) { return !(b > from && b < to); }),
      breaks.end());
  breaks.push_back(from);
  breaks.push_back(to);
  std::sort(breaks.begin(), breaks.end());
  const auto larger = [](const KronrodPiece& a, const KronrodPiece& b) {
    return a.error < b.error;
  };
  std::vector<KronrodPiece> pieces;
  double error = 0;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    pieces.push_back(kronrodPiece(function, breaks[i], breaks[i + 1]));
    error += pieces.back().error;
  }
  std::make_heap(pieces.begin(), pieces.end(), larger);
  while (error > std::abs(tolerance) && pieces.size() < 4000 && pieces.front().error > 0) {
    std::pop_heap(pieces.begin(), pieces.end(), larger);
    const KronrodPiece worst = pieces.back();
    pieces.pop_back();
    const double middle = (worst.from + worst.to) / 2;
    error -= worst.error;
    for (const KronrodPiece& part :
         {kronrodPiece(function, worst.from, middle), kronrodPiece(function, middle, worst.to)}) {
      pieces.push_back(part);
      std::push_heap(pieces.begin(), pieces.end(), larger);
      error += part.error;
    }
  }
  double sum = 0;
  for (const KronrodPiece& piece : pieces) sum += piece.sum;
  return sum;
}

inline double gaussian(double x, double sigma) {
  return std::exp(-0.5 * (x / sigma) * (x / sigma)) / (sigma * std::sqrt(2 * kPi));
}

inline double lorentzian(double x, double fullWidth) {
  return fullWidth / (2 * kPi) / (x * x + fullWidth * fullWidth / 4);
}

/// exp(a^2) erfc(a) for a >= 0, without overflow.
inline double scaledErfc(double a) {
  if (a < 25) return std::exp(a * a) * std::erfc(a);
  const double r = 1 / (2 * a * a);
  return (1 - r + 3 * r * r - 15 * r * r * r) / (a * std::sqrt(kPi));
}

/// A decay exp(-t/tau)/tau that starts at 0, convolved with a Gaussian of standard deviation
/// sigma: (1/2 tau) exp(sigma^2/2 tau^2 - x/tau) erfc((sigma^2/tau - x)/(sigma sqrt 2)).
inline double decayedGaussian(double x, double sigma, double tau) {
  if (tau <= 0) return gaussian(x, sigma);
  const double a = (sigma / tau - x / sigma) / std::sqrt(2.0);
  if (a < 0) {
    return std::exp(sigma * sigma / (2 * tau * tau) - x / tau) * std::erfc(a) / (2 * tau);
  }
  return std::exp(-x * x / (2 * sigma * sigma)) * scaledErfc(a) / (2 * tau);
}

/// Offsets at and around a feature of a profile, to start the pieces of a quadrature at, so that
/// none misses it however narrow it is.
inline std::vector<double> around(double at, double width) {
  std::vector<double> offsets = {at};
  for (const double k : {1, 4, 16}) {
    offsets.push_back(at - k * width);
    offsets.push_back(at + k * width);
  }
  return offsets;
}

inline std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// `profile`, with its features at `offsets` and of a height about `height`, convolved with a
/// Lorentzian of full width `fullWidth`. The Lorentzian brings the point x - (fullWidth/2) tan(phi)
/// to x, with a weight that is even in phi.
inline double withLorentzian(const Profile& profile, double fullWidth, double x,
                             const std::vector<double>& offsets, double height) {
  if (fullWidth <= 0) return profile(x);
  const double halfWidth = fullWidth / 2;
  std::vector<double> breaks;
  for (const double at : offsets) breaks.push_back(std::atan((x - at) / halfWidth));
  return adaptiveIntegral([&](double phi) { return profile(x - halfWidth * std::tan(phi)); },
                          -kPi / 2, kPi / 2, kPrecision * height * kPi, breaks) /
         kPi;
}

// Constant wavelength and X-rays: angles and widths in degrees of 2 theta.

/// A line with the offsets of its features and its height, roughly.
struct Line {
  Profile profile;
  std::vector<double> offsets;
  double height = 1;
};

inline Line gaussianLine(double sigma) {
  return {[=](double x) { return gaussian(x, sigma); }, around(0, sigma), gaussian(0, sigma)};
}

inline Line lorentzianLine(double fullWidth) {
  return {[=](double x) { return lorentzian(x, fullWidth); }, around(0, fullWidth / 2),
          lorentzian(0, fullWidth)};
}

/// The Gaussian of standard deviation sigma with the Lorentzian of full width `fullWidth`.
inline Line voigt(double sigma, double fullWidth) {
  const Line blur = gaussianLine(sigma);
  return {[=](double x) {
            return withLorentzian(blur.profile, fullWidth, x, blur.offsets, blur.height);
          },
          joined(blur.offsets, around(0, fullWidth / 2)), 1 / (sigma + fullWidth)};
}

/// `line` seen through the axial divergence of a slit: a ray that leaves the plane at the angle z
/// lands (180/pi) z^2 / (2 tan 2 theta) degrees below the peak, or above it past 90 degrees. The
/// rays are spread evenly up to z = `evenTo` and thin linearly to none at z = `reach`.
inline Profile axiallyDivergent(const Line& line, double twoTheta, double reach, double evenTo) {
  evenTo = std::min(std::abs(evenTo), reach);
  const double drop = 1 / kDegree / (2 * std::tan(twoTheta * kDegree));
  if (!(reach > 0) || std::abs(drop) * reach * reach < 1e-9) return line.profile;
  const auto weight = [=](double z) { return z < evenTo ? 1.0 : (reach - z) / (reach - evenTo); };
  const double total = (reach + evenTo) / 2;
  return [=](double x) {
    // The line's offset o comes to x from z^2 = (o - x)/drop.
    std::vector<double> breaks = {evenTo};
    for (const double at : line.offsets) {
      if ((at - x) / drop > 0) breaks.push_back(std::sqrt((at - x) / drop));
    }
    return adaptiveIntegral([&](double z) { return weight(z) * line.profile(x + drop * z * z); }, 0,
                            reach, kPrecision * line.height * reach, breaks) /
           total;
  };
}

/// The Thompson-Cox-Hastings pseudo-Voigt of Gaussian and Lorentzian full widths g and l.
inline Line pseudoVoigt(double g, double l) {
  const double h =
      std::pow(std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * std::pow(g, 3) * l * l +
                   4.47163 * g * g * std::pow(l, 3) + 0.07842 * g * std::pow(l, 4) + std::pow(l, 5),
               0.2);
  const double q = l / h;
  const double eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
  const double sigma = h / std::sqrt(8 * std::log(2.0));
  return {[=](double x) { return eta * lorentzian(x, h) + (1 - eta) * gaussian(x, sigma); },
          around(0, h / 2), 1 / h};
}

/// `line` convolved with the axial-divergence weight of sample and detector heights S/L and D/L
/// over the angles from the lowest that a ray can reach to the Bragg angle, and divided by the
/// weight's integral. The weight rises to an inverse square root at the Bragg angle; the
/// substitution delta = 2 theta -+ s^2 takes that out.
inline Profile fingerCoxJephcoat(const Line& line, double twoTheta, double sample,
                                 double detector) {
  if (!(sample > 0 && detector > 0)) return line.profile;
  const double c2t = std::cos(twoTheta * kDegree);
  const double sum = sample + detector;
  const double difference = sample - detector;
  const auto limit = [&](double spread, double otherwise) {
    const double v = std::sqrt(1 + spread * spread) * c2t;
    return std::abs(v) <= 1 ? std::acos(v) / kDegree : otherwise;
  };
  const double lowest = limit(sum, c2t <= 0 ? 180 : 0);
  const double inflection = limit(difference, twoTheta);
  const double side = lowest < twoTheta ? -1 : 1;  // where the tail lies
  const double reach = std::sqrt(std::abs(twoTheta - lowest));
  const double bend = std::sqrt(std::abs(twoTheta - inflection));
  const double smaller = std::min(sample, detector);
  // The weight per unit of s, 2 s g(delta).
  const auto weight = [=](double s) {
    const double delta = (twoTheta + side * s * s) * kDegree;
    const double cd = std::cos(delta);
    const double r = cd * cd - c2t * c2t;
    if (r <= 0) return 0.0;
    const double f = std::abs(c2t) / std::sqrt(r);
    const double g = s >= bend ? (sum * f - 1) / cd : 2 * smaller * f / cd;
    return 2 * s * g;
  };
  const double total = adaptiveIntegral(weight, 0, reach, 1e-12, {bend});
  return [=](double x) {
    // The line's offset o comes to x from s^2 = side (x - o).
    std::vector<double> breaks = {bend};
    for (const double at : line.offsets) {
      if (side * (x - at) > 0) breaks.push_back(std::sqrt(side * (x - at)));
    }
    return adaptiveIntegral([&](double s) { return weight(s) * line.profile(x - side * s * s); }, 0,
                            reach, kPrecision * line.height * std::abs(total), breaks) /
           total;
  };
}

/// The K alpha 1 line and the K alpha 2 line of half its area, `splitting` above it.
inline Profile doublet(const Profile& line, double splitting) {
  return [=](double x) { return line(x) + 0.5 * line(x - splitting); };
}

// Time of flight: times and widths in microseconds.

struct FlightWidths {
  double fastShare = 0;   ///< SWCH
  double fast = 0;        ///< TAUF
  double slow = 0;        ///< TAUS
  double sigma = 0;       ///< SIGM
  double lorentzian = 0;  ///< full width at half maximum
};

/// A rough height, for the tolerances of the quadratures.
inline double heightOf(const FlightWidths& w) {
  return 1 / (w.sigma + w.lorentzian + std::min(w.fast, w.slow));
}

/// Where the peak of the two decays has its features.
inline std::vector<double> featuresOf(const FlightWidths& w) {
  return joined(around(0, w.sigma), {w.fast, 4 * w.fast, w.slow, 4 * w.slow, 16 * w.slow});
}

/// The fast and the slow decay, each convolved with the Gaussian.
inline double twoDecays(const FlightWidths& w, double x) {
  return w.fastShare * decayedGaussian(x, w.sigma, w.fast) +
         (1 - w.fastShare) * decayedGaussian(x, w.sigma, w.slow);
}

/// Those and a Lorentzian.
inline Profile twoDecaysAndLorentzian(const FlightWidths& w) {
  return [=, offsets = featuresOf(w)](double x) {
    return withLorentzian([&](double u) { return twoDecays(w, u); }, w.lorentzian, x, offsets,
                          heightOf(w));
  };
}

/// The breaks of a convolution over t of a function of u - t whose features are at `offsets`.
inline std::vector<double> delaysTo(double u, const std::vector<double>& offsets) {
  std::vector<double> breaks;
  for (const double at : offsets) breaks.push_back(u - at);
  return breaks;
}

/// The same, further broadened by the one-sided density 3 t^2/w^3 on 0 <= t <= w.
inline Profile withRamp(const FlightWidths& w, double length) {
  if (length <= 0) return twoDecaysAndLorentzian(w);
  const double height = heightOf(w);
  const std::vector<double> offsets = featuresOf(w);
  const auto ramped = [=](double u) {
    return adaptiveIntegral(
        [&](double t) { return 3 * t * t / (length * length * length) * twoDecays(w, u - t); }, 0,
        length, kPrecision / 10 * height * length, delaysTo(u, offsets));
  };
  return [=](double x) {
    return withLorentzian(ramped, w.lorentzian, x, joined(offsets, {length}), height);
  };
}

/// A pulse t^power exp(-t/fast) from 0, of which the share `slowShare` is followed by the slow
/// decay; with the Gaussian and the Lorentzian.
inline Profile pulse(const FlightWidths& w, double power, double slowShare) {
  const double height = heightOf(w);
  const double scale = 1 / (std::tgamma(power + 1) * std::pow(w.fast, power + 1));
  const double longest = w.fast * (power + 60);
  // Fewer breaks than elsewhere: this is the costliest of the profiles, and the pulse is smooth
  // beyond its start.
  const std::vector<double> offsets = {-4 * w.sigma, -w.sigma,    0,
                                       w.sigma,      4 * w.sigma, power * w.fast,
                                       4 * w.fast,   4 * w.slow,  16 * w.slow};
  const std::vector<double> near = {-4 * w.sigma, -w.sigma, 0, w.sigma, 4 * w.sigma};
  const auto pulsed = [=](double u) {
    const auto at = [&](double t) {
      return scale * std::exp(power * std::log(t) - t / w.fast) *
             ((1 - slowShare) * gaussian(u - t, w.sigma) +
              slowShare * decayedGaussian(u - t, w.sigma, w.slow));
    };
    return adaptiveIntegral(at, 0, longest, kPrecision * height,
                            joined(delaysTo(u, near), {power * w.fast}));
  };
  return [=](double x) { return withLorentzian(pulsed, w.lorentzian, x, offsets, height); };
}

/// The shares `first` and 1 - first of two components, the second with a further Gaussian
/// `extraSigma` and delayed by `shift`.
inline Profile twoComponents(const FlightWidths& w, double extraSigma, double shift, double first) {
  FlightWidths broader = w;
  broader.sigma = std::hypot(w.sigma, extraSigma);
  const Profile one = twoDecaysAndLorentzian(w);
  const Profile two = twoDecaysAndLorentzian(broader);
  return [=](double x) { return first * one(x) + (1 - first) * two(x - shift); };
}

}  // namespace talvex::physics
