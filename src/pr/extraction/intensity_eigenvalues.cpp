/*
 * Takes the last phase's intensity block out of the inverse matrix and, as requested, writes it or
 * diagonalises it. `EIGEN` splits one request number into the two tasks, and both pass their
 * results to `writeColumns`, which narrows them to `Real`. A null file is skipped there, so the
 * eigenvalues are listed even when there is no file for them.
 */
#include "pr/extraction/intensity_eigenvalues.h"

#include <span>

#include "lib/io/fields.h"
#include "lib/numerics/eigenvalues.h"

namespace talvex {
namespace {

constexpr int kListValues = 1;
constexpr int kListVectors = 2;
constexpr int kComponentsPerLine = 7;

Real recorded(double value) {
  if (!fitsReal(value)) {
    stopRun("the variances of the intensities are too large for the files of PREE - check L SCAL");
  }
  return static_cast<Real>(value);
}

/// One record for each column, led by its entry of `leaders` if there are any.
void writeColumns(OutputFile* file, const Matrix& matrix, std::span<const double> leaders) {
  if (file == nullptr) return;
  for (int k = 0; k < matrix.columns(); ++k) {
    std::vector<Real> record;
    // An eigenvector's record is its eigenvalue followed by its components, so it has one number
    // more than the order; the matrix file has no such leader.
    if (!leaders.empty()) record.push_back(recorded(leaders[k]));
    for (int i = 0; i < matrix.rows(); ++i) record.push_back(recorded(matrix(i, k)));
    file->record(std::as_bytes(std::span(record)));
  }
  file->CLOFIL();
}

void listEigensystem(const Eigensystem& system, int detail, Listing& listing) {
  MESS(listing, 2, "Eigenvalues of normal LSQ matrix relating to INTS:");
  if (detail != kListValues && detail != kListVectors) return;
  const int order = countOf(system.values);
  for (int k = 0; k < order; ++k) {
    if (detail == kListVectors) listing.line();
    listing.line(" " + field::G(system.values[k], 12, 3));
    if (detail != kListVectors) continue;
    for (int first = 0; first < order; first += kComponentsPerLine) {
      std::string line = " ";
      for (int i = first; i < std::min(first + kComponentsPerLine, order); ++i) {
        line += field::G(system.vectors(i, k), 11, 3);
      }
      listing.line(line);
    }
  }
}

}  // namespace

void EIGEN(const Run& run, const NormalMatrix& inverse) {
  const int request = run.control.print.eigenvalues;
  if (request == 0 || !run.phases.back().is(RefinementType::kCAIL)) return;

  const VariableRange range = run.variables.basicsOf(family::kReflection, countOf(run.phases));
  Matrix block(range.count, range.count);
  for (int i = 0; i < range.count; ++i) {
    for (int j = 0; j < range.count; ++j) {
      block(i, j) = inverse.ELEMAT(range.first + i, range.first + j);
    }
  }

  // A request of 102 gives 1 here and 2 below: the matrix file, then eigenvalues listed with their
  // vectors.
  if (request / 100 != 0) {
    writeColumns(run.files.openOutput({"intensity Hessian matrix", ".IHM"}).get(), block, {});
  }
  if (const int detail = request % 100; detail != 0) {
    const std::unique_ptr<OutputFile> file =
        run.files.openOutput({"eigenvalues & vectors", ".EIG"});
    // `TRED2` comes first because `TQLI` works on the tridiagonal form. Listing before writing
    // means that a number too large for `Real` stops the run with the eigenvalues already listed.
    const Eigensystem system = TQLI(TRED2(block, true));
    listEigensystem(system, detail, run.listing);
    writeColumns(file.get(), system.vectors, system.values);
  }
}

}  // namespace talvex
