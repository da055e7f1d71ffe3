/*
 * Accumulates the normal equations of the intensities and the basic variables in one skyline
 * matrix and solves them with damping. Row k below `intensityCount_` belongs to reflection k, and
 * the basic variables take the rows after those. Points enter through `addPoint`, which leaves out
 * the products of basic variables with each other; `takeBasicEquations` fills that block, so both
 * must be done before `solve`. `solve` overwrites the matrix, stores the new intensities and
 * zeroes the sums for the next cycle.
 */
#include "pr/extraction/damped_intensities.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/io/platform.h"
#include "pr/extraction/overlap_groups.h"
#include "pr/model/large_array.h"
#include "pr/model/observed_intensities.h"
#include "pr/setup/reflection_list.h"

namespace talvex {
namespace {

constexpr int kMaxRowHeight = 2000;
constexpr int kMaxCorrections = 10;

/// Widens the rows for every two reflections of one source whose windows overlap.
void coupleOverlaps(std::span<const Reflection> reflections, int tallestRow,
                    std::vector<int>& firstColumns) {
  forEachOverlap(reflections, [&](int one, int other) {
    if (reflections[one].link == Reflection::kNoLink) return;
    if (reflections[other].link == Reflection::kNoLink) return;
    const auto [column, row] = std::minmax(reflections[one].link, reflections[other].link);
    // Rows are numbered by `link`, so overlaps in a later source widen the same unknowns' rows.
    // Links 12 and 9 make row 12 start at column 9 or earlier.
    firstColumns[row] = std::min(firstColumns[row], column);
    if (row - column >= tallestRow) {
      throw RunStopped(" Too many overlapping reflections, know= " + std::to_string(row + 1));
    }
  });
}

SkylineMatrix sizedMatrix(const Phase& phase, int basicCount) {
  const int intensityCount = phase.sources.front().endReflection;
  if (intensityCount + basicCount > kMaxReflections) {
    stopRun("DILS intensities and basic variables together may not pass " +
            std::to_string(kMaxReflections));
  }
  // An intensity starts with its diagonal alone, while a basic variable keeps its initial 0 and so
  // has a full row. Three intensities, the last two overlapping, and two basic variables give
  // first columns 0, 1, 1, 0, 0 and 1 + 1 + 2 + 4 + 5 = 13 elements.
  std::vector<int> firstColumns(intensityCount + basicCount);
  std::iota(firstColumns.begin(), firstColumns.begin() + intensityCount, 0);
  for (int source = 0; source < countOf(phase.sources); ++source) {
    coupleOverlaps(reflectionsIn(phase, source), source == 0 ? kMaxRowHeight : kMaxReflections,
                   firstColumns);
  }
  // The solution needs a second copy of the matrix.
  if (2 * SkylineMatrix::sizeFor(firstColumns) * sizeof(double) > kMaxArrayBytes) {
    throw RunStopped(kNoMemory);
  }
  return SkylineMatrix(std::move(firstColumns));
}

std::vector<double> scaled(std::vector<double> values, const std::vector<double>& factors) {
  for (int i = 0; i < countOf(values); ++i) values[i] *= factors[i];
  return values;
}

}  // namespace

// The clock is subtracted before the card is read and added in the body, so the first report
// includes reading and sizing. This relies on the order of declaration: `secondsSinceReport_`
// before `damping_` and `matrix_`, and `matrix_` before `rightHandSide_`.
MATDIL::MATDIL(Run& run)
    : run_(run),
      reflections_(run.phases.front().reflections),
      intensityCount_(run.phases.front().sources.front().endReflection),
      secondsSinceReport_(-platform::processorSeconds()),
      damping_(readDamping(run.cards.phases.front(), run.listing)),
      matrix_(sizedMatrix(run.phases.front(), run.variables.basicCount())),
      rightHandSide_(matrix_.order()) {
  secondsSinceReport_ += platform::processorSeconds();
}

MATDIL::Damping MATDIL::readDamping(const CardSection& cards, Listing& listing) {
  struct Setting {
    std::string text;
    double Damping::*value;
    int decimals;
  };
  const Setting settings[] = {
      {" Weighting of min ints versus chi^2 ", &Damping::intensityPenalty, 7},
      {" Damping for Cholesky decomposition ", &Damping::diagonal, 7},
      {" Extra damping for zero intensities ", &Damping::extraAtZero, 5},
  };

  listing.line("\n {D}amped {I}ntensity {L}east {S}quares mode in use.");
  const std::vector<Card> found = FINDCD(cards, 'X', "DILS");
  NumberList given;
  if (!found.empty()) {
    given = found.front().from(7).RDNUMS(3, listing);
    if (!given.ok() || given.values.size() < 3) {
      stopRun("Couldnt find 3 real numbers on X DILS card");
    }
    // Below 0 each of them can leave a diagonal element that is not positive, and so an unknown
    // that the solution cannot take.
    if (std::ranges::any_of(given.values, [](double value) { return value < 0; })) {
      stopRun("the numbers on the X DILS card may not be negative");
    }
  }
  listing.line(found.empty() ? "  DILS parameters (no X DILS card found) " : "");
  Damping damping;
  for (int i = 0; i < countOf(settings); ++i) {
    const Setting& setting = settings[i];
    double& value = damping.*setting.value;
    // Formatted before the card's number replaces the default, since the listing shows both.
    const std::string usual = field::fittedF(value, 8, setting.decimals);
    if (found.empty()) {
      listing.line(field::rightJustified(setting.text, 49) + usual);
    } else {
      value = given.values[i];
      listing.line(setting.text + "changed from " + usual + " to " +
                   field::fittedF(value, 8, setting.decimals));
    }
  }
  listing.line();
  return damping;
}

// Pairs are met in both orders and the lower triangle alone is kept. Two contributions with the
// same link both land on its diagonal, cross products included, which gives the square of their
// summed derivatives. A single one with weight 2, derivative 3 and difference 0.5 adds 3 to the
// right side and 18 to the diagonal.
void MATDIL::addPoint(std::span<const Contribution> contributions, std::span<const double> byBasic,
                      double weight, double difference) {
  for (const Contribution& one : contributions) {
    const int row = reflections_[one.reflection].link;
    if (row == Reflection::kNoLink) continue;
    const double weighted = weight * one.perIntensity;
    rightHandSide_[row] += weighted * difference;
    for (const Contribution& other : contributions) {
      const int column = reflections_[other.reflection].link;
      if (column > row || column < matrix_.firstColumn(row)) continue;
      matrix_(row, column) += weighted * other.perIntensity;
    }
    for (int b = 0; b < countOf(byBasic); ++b) {
      matrix_(intensityCount_ + b, row) += weighted * byBasic[b];
    }
  }
}

// Assigns instead of adding, so `dense` must already hold the sums of the whole cycle. The
// products with intensities that `addPoint` put in these rows stay.
void MATDIL::takeBasicEquations(const NormalMatrix& dense) {
  for (int i = 0; i < dense.order(); ++i) {
    rightHandSide_[intensityCount_ + i] = dense.rightHandSide(i);
    for (int j = 0; j <= i; ++j) {
      matrix_(intensityCount_ + i, intensityCount_ + j) = dense.ELEMAT(i, j);
    }
  }
}

void MATDIL::solve(int observationCount, double chiSquared, std::vector<double>& basicShifts) {
  const double start = platform::processorSeconds();
  if (run_.control.done) MATDILOUT();
  // Only the last cycle's are written.
  const std::vector<double> esds =
      run_.control.done ? intensityEsds(chiSquared) : std::vector<double>();
  // The order matters: the written matrix and the esds need the sums as accumulated, so they come
  // before the penalty. The copy is taken after the penalty but before the damping, so that
  // residuals are measured against the undamped equations.
  addPenalty(observationCount);
  const SkylineMatrix undamped = matrix_;
  const std::vector<double> inverseScales = dampAndScale();
  CHOLDC(matrix_);
  const std::vector<double> shifts = refinedShifts(undamped, inverseScales);

  for (int i = 0; i < matrix_.order(); ++i) {
    if (i >= intensityCount_) {
      // A basic variable left out of the solution keeps the shift that the caller passed in.
      if (inverseScales[i] != 0) basicShifts[i - intensityCount_] = shifts[i];
    } else {
      const double shifted = inverseScales[i] == 0 ? intensity(i) : intensity(i) + shifts[i];
      Reflection& reflection = reflections_[i];
      const double esd = esds.empty() ? reflection.intensity.esd : esds[i];
      setIntensity(reflection, std::max(shifted, 0.0), esd);
    }
  }
  std::ranges::fill(matrix_.elements(), 0);
  std::ranges::fill(rightHandSide_, 0);
  solvingSeconds_ = platform::processorSeconds() - start;
  secondsSinceReport_ += solvingSeconds_;
}

/// The esds of least squares on the profile alone: neither the pull of the X DILS card nor the
/// damping, which only steady the shifts, enter them. The basic variables are held.
std::vector<double> MATDIL::intensityEsds(double chiSquared) const {
  // The rows of the intensities come first, and hold nothing of the basic variables.
  std::vector<double> esds = intensityVariances(matrix_, intensityCount_);
  // A variance of 0.04 with chi squared 4 gives an esd of 0.4. The bound keeps a negative chi
  // squared out of the root.
  for (double& esd : esds) esd = std::sqrt(esd * std::max(chiSquared, 0.0));
  return esds;
}

/// Pulls towards the smallest sum of squared intensities, which parts exact overlaps equally.
void MATDIL::addPenalty(int observationCount) {
  double squares = 0;
  for (int k = 0; k < intensityCount_; ++k) squares += square(intensity(k));
  if (squares == 0) return;
  // Dividing by the current sum of squares makes the pull independent of the intensities' scale.
  // Intensities 3 and 4, a penalty of 0.001 and 5000 observations give 10 / 25 = 0.4: the right
  // side drops by 1.2 and 1.6, and both diagonals rise by 0.4.
  const double curvature = 2 * damping_.intensityPenalty * observationCount / squares;
  for (int k = 0; k < intensityCount_; ++k) {
    rightHandSide_[k] -= curvature * intensity(k);
    matrix_(k, k) += curvature;
  }
}

/// Makes the damped diagonal 1 and returns the factors that did it: 0 for an unknown left out.
std::vector<double> MATDIL::dampAndScale() {
  std::vector<double> inverseScales(matrix_.order());
  for (int i = 0; i < matrix_.order(); ++i) {
    double diagonal = matrix_(i, i);
    // An unknown that `TESTOV` picks out, or whose diagonal is not positive, keeps the factor 0.
    // Its row and column become 0 beside a diagonal of 1, which decouples it from the others
    // without stopping the factorisation.
    if (!TESTOV(1, diagonal)) {
      diagonal *= 1 + damping_.diagonal;
      if (i < intensityCount_ && intensity(i) <= 0) diagonal *= 1 + damping_.extraAtZero;
      if (diagonal > 0) {
        inverseScales[i] = 1 / std::sqrt(diagonal);
      } else {
        run_.listing.terminal().pause("Negative LSQ diagonal element!!!");
      }
    }
    // Factors of earlier rows are known by now, so one pass is enough. An element of 5 between two
    // diagonals of 10, each damped to 11, becomes 5 / 11, about 0.45, instead of 0.5.
    for (int j = matrix_.firstColumn(i); j < i; ++j) {
      matrix_(i, j) *= inverseScales[i] * inverseScales[j];
    }
    matrix_(i, i) = 1;
  }
  return inverseScales;
}

/// The damped solution, corrected towards the undamped one for as long as that lowers the residual.
std::vector<double> MATDIL::refinedShifts(const SkylineMatrix& undamped,
                                          const std::vector<double>& inverseScales) {
  // The matrix is factorised for scaled unknowns, so the factors are applied to the right side and
  // again to the solution.
  std::vector<double> shifts =
      scaled(SOLVE(matrix_, scaled(rightHandSide_, inverseScales)), inverseScales);
  double previous = 0;
  for (corrections_ = 0;; ++corrections_) {
    // Bounding first makes the residual that of shifts which can be applied, and the returned
    // shifts are bounded too. An intensity of 5 with a shift of -8 gets -5.
    for (int k = 0; k < intensityCount_; ++k) shifts[k] = std::max(shifts[k], -intensity(k));
    std::vector<double> residual = undamped.times(shifts);
    double squares = 0;
    for (int i = 0; i < countOf(residual); ++i) {
      residual[i] = (rightHandSide_[i] - residual[i]) * inverseScales[i];
      squares += square(residual[i]);
    }
    // The negated comparison also ends the loop when the residual is not a number. The first pass
    // has no earlier residual to compare with.
    if (corrections_ == kMaxCorrections || (corrections_ > 0 && !(squares < previous))) {
      return shifts;
    }
    const std::vector<double> correction = SOLVE(matrix_, std::move(residual));
    for (int i = 0; i < countOf(shifts); ++i) shifts[i] += correction[i] * inverseScales[i];
    previous = squares;
  }
}

/// Offers to write the matrix as it was accumulated.
void MATDIL::MATDILOUT() const {
  Terminal& terminal = run_.listing.terminal();
  if (!askYesOrNo(terminal, " Do you want to write out the DILS matrix?\n")) return;
  const std::unique_ptr<OutputFile> file =
      run_.files.openOutput({"File name for DILS matrix", ".dil"});
  if (!file) return;

  file->line(field::I(intensityCount_, 8) + " Intensities and " +
             field::I(matrix_.order() - intensityCount_, 8) + " least squares variables");
  file->line(" Pointers and current values for the variables in matrix");
  for (int i = 0; i < matrix_.order(); ++i) {
    // Numbers and places are written counting from 1, the place being that of the diagonal element
    // in the list of elements below.
    std::string line = field::I(i + 1, 8) + " " +
                       field::I(static_cast<long long>(matrix_.diagonalPlace(i)) + 1, 8) + " ";
    if (i < intensityCount_) {
      line += "HKL ";
      for (const double index : reflections_[i].indices) line += field::I(rounded(index), 5) + " ";
      line += field::E(intensity(i), 15, 5);
    } else {
      line += "LSQ";
    }
    file->line(line);
  }
  file->line(" Now comes the matrix, one point on each line");
  for (const double element : matrix_.elements()) file->line(field::E(element, 15, 5));
  file->CLOFIL();
}

void MATDIL::report() {
  Terminal& terminal = run_.listing.terminal();
  terminal.line(" DILS refined " + field::I(intensityCount_, 6) + " ints + " +
                field::I(matrix_.order() - intensityCount_, 4) + " basic vars, using " +
                field::I(countOf(matrix_.elements()), 10) + " matrix elements");
  terminal.line(" About" + field::F(secondsSinceReport_, 8, 2) + " /s for DILS, " +
                field::F(solvingSeconds_, 8, 2) + "/s for the matrix, " +
                field::I(corrections_, 3) + " iterations");
  // The next report counts from here, while the solving time and iterations remain those of the
  // latest `solve`.
  secondsSinceReport_ = 0;
}

}  // namespace talvex
