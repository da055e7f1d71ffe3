/*
 * Turns pairs of observed and calculated values into R factors and chi squared, for ordinary
 * observations and for slack constraints. A weight is chosen by WGHTLS from the scheme that the L
 * WGHT card gives, and is passed with each pair to RFACS::add, which only accumulates sums. Ratios
 * are formed when a print function or combinedChiSquared is called. The slack sums must be cleared
 * before each cycle, whereas their counts and weight factors carry over.
 */
#include "lib/lsq/fit_statistics.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"
#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

// Freedom is negative when there are more variables than observations; that gives 0 too, not a
// negative chi squared. It is a double because combinedChiSquared passes a scaled count.
double perDegreeOfFreedom(double sum, double freedom) { return freedom > 0 ? sum / freedom : 0; }

// Each denominator is tested here because RFACS::print checks that of R1 alone. Differences of 5
// over an observed sum of 200 give 2.5.
std::string percent(const FitSums::Ratio& ratio) {
  return field::G(ratio.observed == 0 ? 0 : 100 * ratio.differences / ratio.observed, 12, 4);
}

}  // namespace

double WGHTLS::weight(WeightingScheme scheme, double x, double observed, double sigma,
                      Listing* listing) {
  // The number read is itself the weight here, so a 0 passes through as weight 0. Only the sigma
  // scheme replaces a zero: there sigma 0.5 gives weight 4, and sigma 0 gives 1.
  if (scheme == WeightingScheme::kAsRead) return sigma;
  if (scheme != WeightingScheme::kFromSigma) return 1;
  if (sigma != 0) return 1 / square(sigma);
  if (!listing) return 1;
  listing->line("\n WARNING ** zero weight found for point " + field::F(x, 10, 3) + "  " +
                field::F(observed, 10, 3) + "   -- weight set to unity ");
  return 1;
}

WeightingScheme WGHTLS::read(const CardSection& cards, Listing& listing) {
  constexpr std::array kDescriptions{"Unit weights",
                                     "Weights to be used as read from reflection data",
                                     "Sigma read from reflection data - weight is 1/sigma squared"};
  if (const std::optional<double> number = ONCARD(cards, 'L', "WGHT")) {
    const int scheme = truncated(*number);
    // The range check protects both the array index and the cast, so kDescriptions must stay in
    // the order of the enum, which counts from 1.
    if (scheme >= 1 && scheme <= countOf(kDescriptions)) {
      MESS(listing, 1, kDescriptions[scheme - 1]);
      return static_cast<WeightingScheme>(scheme);
    }
    ERRIN2(listing, scheme, Action::kCount, "weighting scheme", " not allowed -");
  } else {
    MESS(listing, 1, "No L WGHT card -");
  }
  // Reached both without a card and after a number that is not allowed, and so completes either
  // message.
  MESS(listing, 0, "assuming unit weights");
  return WeightingScheme::kUnit;
}

bool SlackConstraintCounts::any() const {
  // Goes by the counts, which RFACS::clear keeps, so the answer is the same at any point of a
  // cycle.
  return std::any_of(byType.begin(), byType.end(), [](const Sums& sums) { return sums.count > 0; });
}

SlackConstraintCounts& SlackConstraintCounts::operator+=(const SlackConstraintCounts& other) {
  for (int type = 0; type < countOf(byType); ++type) {
    const Sums& more = other.byType[type];
    // A type that the other phase lacks still holds the default factor of 1, which must not
    // replace the factor already here.
    if (more.count == 0) continue;
    Sums& sums = byType[type];
    // Counts and squares add up, but the factor does not: the incoming one applies to the joint
    // sums.
    sums = {sums.count + more.count, more.weightFactor,
            sums.weightedSquares + more.weightedSquares};
  }
  return *this;
}

void RFACS::add(FitSums& sums, double observed, double calculated, double weight) {
  ++sums.observations;
  sums.weightedSquares += weight * square(observed - calculated);

  // Slots 0 and 1 hold R1 and R2, and the weighted R3 and R4 lie two further on. With intensities
  // 9 observed and 4 calculated at weight 2, R1 gains 1 over 3, R3 2 over 6, R2 5 over 9 and R4 10
  // over 18, while weightedSquares gains 2 * 25 = 50.
  const auto addTo = [&](int unweighted, double yObserved, double yCalculated) {
    for (const auto& [r, factor] :
         {std::pair(unweighted, 1.0), std::pair(unweighted + 2, weight)}) {
      sums.rFactors[r].differences += factor * std::abs(yObserved - yCalculated);
      sums.rFactors[r].observed += factor * std::abs(yObserved);
    }
  };
  if (sums.ofIntensities) {
    // An intensity may be negative, and its root would make the sums NaN for the rest of the
    // cycle, so it counts as 0 in R1 and R3.
    addTo(0, std::sqrt(std::max(observed, 0.0)), std::sqrt(std::max(calculated, 0.0)));
    addTo(1, observed, calculated);
  } else {
    addTo(0, observed, calculated);
    addTo(1, square(observed), square(calculated));
  }
}

void RFACS::print(const FitSums& sums, int basicCount, WeightingScheme scheme, Listing& listing) {
  const auto& [r1, r2, r3, r4] = sums.rFactors;
  if (TESTOV(r1.differences, r1.observed)) {
    MESS(listing, 1, "R Factors not available as denominators zero");
    return;
  }
  listing.line("\n R1=Sum diffs/Sum obs =" + percent(r1));
  listing.line(" R2=Sum of diffs of squares/Sum obs squared = " + percent(r2));
  const double chiSquared =
      perDegreeOfFreedom(sums.weightedSquares, sums.observations - basicCount);
  listing.both(" Chi squared =" + field::G(chiSquared, 12, 3) +
               " Sum weighted diffs sqrd =" + field::G(sums.weightedSquares, 12, 3));
  listing.line(" For" + field::I(sums.observations, 6) + " observations and" +
               field::I(basicCount, 4) + " basic variables");
  if (scheme == WeightingScheme::kUnit) return;
  listing.line(" R3=Sum weighted diffs/Sum weighted obs = " + percent(r3));
  listing.line(" R4=Sum weighted diffs of squares/Sum weighted squares obs =" + percent(r4));
}

void RFACS::clear(SlackConstraintCounts& slack) {
  // Count and weightFactor stay, as they describe the constraints and not the cycle.
  for (SlackConstraintCounts::Sums& sums : slack.byType) sums.weightedSquares = 0;
}

void RFACS::add(SlackConstraintCounts& slack, SlackConstraintCounts::Type type, double difference,
                double weight) {
  // The count is not raised here; print divides by the number set beforehand.
  slack.of(type).weightedSquares += weight * square(difference);
}

double RFACS::print(const SlackConstraintCounts& slack, SlackConstraintCounts::Type type,
                    Listing& listing) {
  const SlackConstraintCounts::Sums& sums = slack.of(type);
  // No variables are subtracted: the freedom of one type is its full count.
  const double chiSquared = perDegreeOfFreedom(sums.weightedSquares, sums.count);
  listing.both("\n For slack constraints type" + field::I(static_cast<int>(type), 4));
  listing.both("\n Chi squared=" + field::G(chiSquared, 12, 3) + " for" + field::I(sums.count, 4) +
               " constraints");
  return chiSquared;
}

double RFACS::combinedChiSquared(const SlackConstraintCounts& slack, double weightedSquares,
                                 int freedom) {
  double combinedFreedom = freedom;
  // The factor scales squares and count alike, so a type with a small factor has little say in
  // either. From squares 90 and freedom 40, a type of factor 0.5 with 20 constraints and squares
  // 30 leads to 105 / 50 = 2.1.
  for (const SlackConstraintCounts::Sums& sums : slack.byType) {
    weightedSquares += sums.weightFactor * sums.weightedSquares;
    combinedFreedom += sums.weightFactor * sums.count;
  }
  return perDegreeOfFreedom(weightedSquares, combinedFreedom);
}

void RFACS::printCombined(const SlackConstraintCounts& slack, double weightedSquares, int freedom,
                          Listing& listing) {
  if (!slack.any()) return;
  listing.both(" Chi squared for conventional obs and all slack constraints = " +
               field::G(combinedChiSquared(slack, weightedSquares, freedom), 12, 3));
}

}  // namespace talvex
