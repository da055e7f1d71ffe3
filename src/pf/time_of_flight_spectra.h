#pragma once

#include "pf/peak_spectrum.h"

namespace talvex {

/// Where each parameter of the time-of-flight shapes stands. All have the first four; what follows
/// depends on the shape.
namespace flight {
inline constexpr int SWCH = 0;  ///< the share of the fast decay (of the slow one in function 4)
inline constexpr int TAUF = 1;  ///< time constant of the fast decay, in microseconds like the rest
inline constexpr int TAUS = 2;  ///< time constant of the slow decay
inline constexpr int SIGM = 3;  ///< standard deviation of the Gaussian
inline constexpr int GAMM = 4;  ///< full width of the Lorentzian
inline constexpr int CANI = 5;  ///< function 3: length of a one-sided broadening along c*
inline constexpr int POWR = 5;  ///< function 4: the pulse rises as this power of the time
inline constexpr int ESIG = 5;  ///< function 5: further Gaussian width of the second component,
inline constexpr int SHFT = 6;  ///< its displacement,
inline constexpr int SIZE = 7;  ///< and the share of the first component
inline constexpr int GSTR = 4;  ///< function 8: Lorentzian width from strain
inline constexpr int GPSZ = 5;  ///< and from particle size
inline constexpr int MSIG = 5;  ///< function 12: what magnetic satellites have for SIGM
inline constexpr int MGAM = 6;  ///< and for GAMM
}  // namespace flight

/// Function 1: a fast and a slow decay, convolved with a Gaussian.
PeakSpectrum decaysAndGaussian(const PeakValues& p, double omega);

/// Functions 2, 6 and 92: function 1 convolved with a Lorentzian.
PeakSpectrum FTSUB2(const PeakValues& p, double omega);

/// Function 3: function 2 convolved with the density 3 t^2 / CANI^3 between 0 and CANI.
PeakSpectrum FTSUB3(const PeakValues& p, double omega);

/// Function 4: a power-law pulse, part of it delayed by the slow decay, convolved with a Voigt.
PeakSpectrum FTSUB4(const PeakValues& p, double omega);

/// Function 5: function 2 mixed with a broadened and displaced copy of itself.
PeakSpectrum FTSUB5(const PeakValues& p, double omega);

/// Function 8: function 1 convolved with two Lorentzians.
PeakSpectrum FTSUB8(const PeakValues& p, double omega);

/// Function 12: function 2, with the widths of a magnetic satellite or of a nuclear reflection.
PeakSpectrum FTSB12(const PeakValues& p, bool satellite, double omega);

}  // namespace talvex
