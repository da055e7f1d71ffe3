/*
 * Measures how well the calculation matches the data and prints the result as a reflection list
 * and two tables of R factors. Points or reflections are summed first, and a figure is formed from
 * the sums only when its row is printed, so sources can be combined by adding sums instead of
 * averaging ratios. In both factor tables the first column is the total and the sources follow in
 * order. A figure that is not finite is left blank, while TESTOV decides beforehand whether
 * certain rows, or the whole intensity table, appear.
 */
#include "pr/output/fit_summary.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {
namespace {

// Also the width of a column head: the five characters of "  Src" and three for the number. Change
// one without the other and the figures drift away from their heads.
constexpr int kColumnWidth = 8;

// The sums behind one column of the intensity factors. A reflection observed as 110 with esd 5 and
// calculated as 100 adds 10 to `differences`, 4 to `weightedSquares` and 484 to
// `weightedObservedSquares`; alone it would give R_f 9.0909 and Rwf^2 0.8264.
struct IntensitySums {
  double observed = 0;
  double differences = 0;
  double weightedSquares = 0;
  double weightedObservedSquares = 0;

  void add(const ObservedIntensity& intensity) {
    const double difference = std::abs(intensity.observed() - intensity.calculated);
    observed += intensity.observed();
    differences += difference;
    // Comes after the unweighted sums, so a reflection that TESTOV flags still counts in R_f. Both
    // weighted sums pass over it together, which keeps the two halves of Rwf^2 on the same
    // reflections.
    if (TESTOV(intensity.profileSum, intensity.esd())) return;
    weightedSquares += square(difference / intensity.esd());
    weightedObservedSquares += square(intensity.observed() / intensity.esd());
  }
};

std::string columnHeads(int sourceCount) {
  // "Total" ends at character 14, as does the first figure of a row: one blank, five for the name,
  // eight for the figure.
  std::string line = field::X(9) + "Total";
  for (int s = 1; s <= sourceCount; ++s) line += "  Src" + field::I(s, 3);
  return line;
}

/// One figure for each column. One that is not defined, such as 0/0, is left blank.
template <class Sums, class Figure>
std::string row(std::string_view name, const std::vector<Sums>& columns, int decimals,
                Figure figure) {
  std::string line = " " + field::A(name, 5);
  for (const Sums& sums : columns) {
    const double value = figure(sums);
    // Division by a zero sum gives infinity or NaN, and a figure may return NaN itself. Blanks of
    // the full width keep the later columns in place.
    line += std::isfinite(value) ? field::spacedF(value, kColumnWidth, decimals)
                                 : field::X(kColumnWidth);
  }
  return line;
}

// Whole indices are held as reals that may be off by a tiny amount, so they are rounded before
// they are printed as integers.
std::string indexFields(const Vec3& indices, bool whole, int width, int realWidth) {
  std::string text;
  for (const double index : indices) {
    text += whole ? field::I(rounded(index), width) : field::F(index, realWidth, 3);
  }
  return text;
}

}  // namespace

// A point observed at 120, calculated at 110, with background 20 and weight 0.01, adds 10 to
// `differences`, 1 to `weightedSquares`, 144 to `weightedObservedSquares` and 100 to
// `weightedSquaresAboveBackground`. Alone it gives R_wp 8.333 and R_wpb 10.
void ProfileSums::add(double observedValue, double calculated, double background, double weight) {
  ++count;
  weightedSquares += weight * square(observedValue - calculated);
  differences += std::abs(observedValue - calculated);
  observed += std::abs(observedValue);
  aboveBackground += std::abs(observedValue - background);
  weightedObservedSquares += weight * square(observedValue);
  weightedSquaresAboveBackground += weight * square(observedValue - background);
}

// Has to cover every field of the struct: one left out would stay zero in the totals of ESDFIX,
// though the columns of the single sources looked right.
ProfileSums& ProfileSums::operator+=(const ProfileSums& other) {
  count += other.count;
  weightedSquares += other.weightedSquares;
  differences += other.differences;
  observed += other.observed;
  aboveBackground += other.aboveBackground;
  weightedObservedSquares += other.weightedObservedSquares;
  weightedSquaresAboveBackground += other.weightedSquaresAboveBackground;
  return *this;
}

ProfileSums ESDFIX(std::span<const ProfileSums> bySource) {
  ProfileSums total;
  for (const ProfileSums& sums : bySource) total += sums;
  return total;
}

// `intensities` runs parallel to `phase.reflections` and must be at least as long. The difference
// keeps its sign here, whereas the R factors sum absolute differences.
void GOF::listIntensities(const Phase& phase, std::span<const ObservedIntensity> intensities,
                          Listing& listing) {
  listing.line("\n  h      k      l     Dstar      I(obs)     I(calc)        Diff         Esd");
  // Decided once for the phase: a single fractional index puts every row in decimal form.
  const bool whole = !phase.hasFractionalIndices();
  for (int r = 0; r < countOf(phase.reflections); ++r) {
    const Vec3& indices = phase.reflections[r].indices;
    const ObservedIntensity& found = intensities[r];
    if (!found.measured()) {
      listing.line(
          " " + indexFields(indices, whole, 5, 8) +
          (found.reached ? field::rightJustified(" gave zero denominator", 25) : " not used"));
      continue;
    }
    std::string line = " " + indexFields(indices, whole, 7, 7) +
                       field::F(VCTMOD(phase.crystal.cell.reciprocal, indices), 10, 5);
    for (const double value :
         {found.observed(), found.calculated, found.observed() - found.calculated, found.esd()}) {
      line += field::spacedF(value, 12, 2);
    }
    listing.line(line);
  }
}

void GOF::listIntensityFactors(const Run& run, int phase,
                               std::span<const ObservedIntensity> intensities) {
  // `phase` counts from 0, the variable table from 1.
  if (run.variables.variablesOf(family::kAtom, phase + 1).count == 0) return;
  std::vector<IntensitySums> columns(1);
  // Each measured reflection is added twice, to the total in front and to the column just opened
  // for its source. `endReflection` is one past the last.
  for (const PhaseInSource& pair : run.phases[phase].sources) {
    columns.emplace_back();
    for (int r = pair.firstReflection; r < pair.endReflection; ++r) {
      if (!intensities[r].measured()) continue;
      columns.front().add(intensities[r]);
      columns.back().add(intensities[r]);
    }
  }
  if (TESTOV(columns[1].differences, columns[1].observed)) return;

  Listing& listing = run.listing;
  if (run.cards.hasSourceSection()) listing.line("\n Phase" + field::I(phase + 1, 3) + " :");
  listing.line("\n\n R Factors:\n");
  listing.line(columnHeads(countOf(run.sources)));
  listing.line(row("R_f", columns, 4, [](const IntensitySums& sums) {
    return 100 * sums.differences / sums.observed;
  }));
  listing.line(" R_f !! health warning");
  listing.line(row("Rwf^2", columns, 4, [](const IntensitySums& sums) {
    return 100 * sums.weightedSquares / sums.weightedObservedSquares;
  }));
  listing.line(" !! Health Warning");
}

void GOF::listProfileFactors(std::span<const ProfileSums> bySource, int basicCount,
                             Listing& listing) {
  listing.line(
      "\n\n Definitions\n"
      " R_f   = 100*(Sum I diffs/Sum I obs)\n"
      " R_p   = 100*(Sum Y diffs/Sum Y obs)\n"
      " R_pb  = 100*(Sum Y Diffs/(Sum Y Obs - Y Back))\n"
      " R_wp  = 100*Sqrt(Sum wt diffs^2/Sum wt Obs^2)\n"
      " R_wpb = 100*Sqrt(Sum wt diffs^2/Sum wt (Obs-back)^2)\n"
      " Nobs  = Number of Observations");

  const ProfileSums total = ESDFIX(bySource);
  std::vector<ProfileSums> columns{total};
  columns.insert(columns.end(), bySource.begin(), bySource.end());
  using Sums = const ProfileSums&;
  // Every column gives up the full number of variables, not a share: with 20 variables, two
  // sources of 500 points have 480 each but the total has 980. With no more points than variables
  // the result is NaN, which leaves R_e and Chi^2 blank.
  const auto freedom = [basicCount](Sums sums) {
    return sums.count > basicCount ? sums.count - basicCount : std::nan("");
  };
  const auto show = [&](std::string_view name, int decimals, auto figure) {
    listing.both(row(name, columns, decimals, figure));
  };

  listing.both("\n" + columnHeads(countOf(bySource)));
  show("R_p", 3, [](Sums s) { return 100 * s.differences / s.observed; });
  // The test looks at the total alone and drops the row for all columns; a single source without a
  // defined figure only gets a blank.
  if (!TESTOV(total.differences, total.aboveBackground)) {
    show("R_pb", 3, [](Sums s) { return 100 * s.differences / s.aboveBackground; });
  }
  if (!TESTOV(total.weightedSquares, total.weightedObservedSquares)) {
    show("R_wp", 3,
         [](Sums s) { return 100 * std::sqrt(s.weightedSquares / s.weightedObservedSquares); });
  }
  if (!TESTOV(total.weightedSquares, total.weightedSquaresAboveBackground)) {
    show("R_wpb", 3, [](Sums s) {
      return 100 * std::sqrt(s.weightedSquares / s.weightedSquaresAboveBackground);
    });
  }
  show("R_e", 4, [&](Sums s) { return 100 * std::sqrt(freedom(s) / s.weightedObservedSquares); });
  if (!TESTOV(freedom(total), total.weightedSquaresAboveBackground)) {
    show("R_eb", 4,
         [&](Sums s) { return 100 * std::sqrt(freedom(s) / s.weightedSquaresAboveBackground); });
  }
  // The label fills the same six characters as the name in a row, so the counts stand under the
  // heads.
  std::string counts = " Nobs ";
  for (Sums sums : columns) counts += field::I(sums.count, kColumnWidth);
  listing.both(counts + "\n");
  // Equals (R_wp/R_e)^2. A weighted sum of 1960 over 1000 points with 20 variables gives 1960/980,
  // shown as 2.00.
  show("Chi^2", 2, [&](Sums s) { return s.weightedSquares / freedom(s); });
  listing.both("   For" + field::I(basicCount, 5) + " variables");
}

}  // namespace talvex
