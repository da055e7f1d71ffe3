#pragma once

#include "lib/lsq/normal_matrix.h"
#include "pr/run.h"

namespace talvex {

/// If the last phase is of type CAIL, writes and diagonalises its intensities' block of the inverse
/// matrix, as the PREE item asks: hundreds for the matrix file, units for the eigenvalues.
void EIGEN(const Run& run, const NormalMatrix& inverse);

}  // namespace talvex
