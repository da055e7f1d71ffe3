#pragma once

#include "lib/io/listing.h"

namespace talvex {

/// The number on an L WGHT card.
enum class WeightingScheme { kUnit = 1, kAsRead = 2, kFromSigma = 3 };

namespace WGHTLS {
/// The weight of the observation `observed` at `x`, which came with the number `sigma`.
double weight(WeightingScheme scheme, double x, double observed, double sigma, Listing& listing);
}  // namespace WGHTLS

}  // namespace talvex
