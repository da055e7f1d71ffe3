#pragma once

#include "lib/numerics/matrix.h"

namespace talvex {

/// The Fresnel integrals as C(x) + i S(x): the integral of exp(i pi t^2 / 2) from 0 to `x`.
/// Good to about 1e-14, since the axial-divergence function takes differences of them.
Complex FRENEL(double x);

}  // namespace talvex
