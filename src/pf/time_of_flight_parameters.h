#pragma once

#include "pf/peak_shape.h"

/// The parameters of the time-of-flight shapes for one reflection, from their coefficients and the
/// wavelength of the reflection. Their order is given in time_of_flight_spectra.h.
namespace talvex {

/// What the coefficients of `parameter` (SIGM or MSIG) make the variance of its Gaussian.
double gaussianVariance(const PeakSetting& setting, int parameter, double wavelength);

/// Function 1: SWCH, TAUF, TAUS and SIGM.
PeakParameters FDTF01(const PeakSetting& setting, const Peak& peak);

/// Functions 2 and 92: those of function 1, and GAMM.
PeakParameters FDTF02(const PeakSetting& setting, const Peak& peak);

/// Function 3: those of function 2, and CANI.
PeakParameters FDTF03(const PeakSetting& setting, const Peak& peak);

/// Function 4: its own SWCH, the rest of function 2, and POWR.
PeakParameters FDTF04(const PeakSetting& setting, const Peak& peak);

/// Function 5: those of function 2, and ESIG, SHFT and SIZE of the second component.
PeakParameters FDTF05(const PeakSetting& setting, const Peak& peak);

/// Function 6: as function 2, with a GAMM that depends on the direction of the reflection.
PeakParameters FDTF06(const PeakSetting& setting, const Peak& peak);

/// Function 8: those of function 1, and GSTR and GPSZ.
PeakParameters FDTF08(const PeakSetting& setting, const Peak& peak);

/// Function 12: as function 2, but a magnetic satellite has MSIG and MGAM instead.
PeakParameters FDTF12(const PeakSetting& setting, const Peak& peak);

}  // namespace talvex
