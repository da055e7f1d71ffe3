#pragma once

#include "lib/crystal/crystal.h"

namespace talvex {

/// Lists the factors that the atoms use, source by source. One that is missing is an input error.
void listFactors(const Crystal& crystal, Listing& listing);

}  // namespace talvex
