#pragma once

#include <array>

#include "lib/cards/card_store.h"
#include "lib/io/listing.h"

namespace talvex {

/// The number on an L WGHT card.
enum class WeightingScheme { kUnit = 1, kAsRead = 2, kFromSigma = 3 };

namespace WGHTLS {
/// The weight of the observation `observed` at `x`, which came with the number `sigma`. A zero
/// esd is warned of on `listing`, unless that is null because the point is excluded anyway.
double weight(WeightingScheme scheme, double x, double observed, double sigma, Listing* listing);

/// Reads and lists the L WGHT card of a single data set. Without one the weights are 1.
WeightingScheme read(const CardSection& cards, Listing& listing);
}  // namespace WGHTLS

/// What the observations of a cycle add up to.
struct FitSums {
  /// An R factor in the making.
  struct Ratio {
    double differences = 0;
    double observed = 0;
  };

  bool ofIntensities = false;  ///< the observations are squares, so R1 and R3 take their roots
  int observations = 0;
  double weightedSquares = 0;     ///< sum of weight times difference squared
  std::array<Ratio, 4> rFactors;  ///< R1 to R4
};

/// The slack constraints of a phase, by type, with what they add up to in a cycle.
struct SlackConstraintCounts {
  enum class Type { kGeometric = 1, kPawley = 3 };

  struct Sums {
    int count = 0;
    double weightFactor = 1;
    double weightedSquares = 0;
  };
  std::array<Sums, 4> byType;

  Sums& of(Type type) { return byType[static_cast<int>(type) - 1]; }
  const Sums& of(Type type) const { return byType[static_cast<int>(type) - 1]; }
  bool any() const;

  /// Takes in those of another phase.
  SlackConstraintCounts& operator+=(const SlackConstraintCounts& other);
};

/// R factors and chi squared. Without a degree of freedom, chi squared is given as 0.
namespace RFACS {
/// Adds one observation.
void add(FitSums& sums, double observed, double calculated, double weight);

/// Lists the R factors (the weighted ones unless all weights are 1) and chi squared.
void print(const FitSums& sums, int basicCount, WeightingScheme scheme, Listing& listing);

/// Clears the slack constraints' sums for a new cycle.
void clear(SlackConstraintCounts& slack);

/// Adds one slack constraint.
void add(SlackConstraintCounts& slack, SlackConstraintCounts::Type type, double difference,
         double weight);

/// Lists chi squared of one type of slack constraint, and returns it.
double print(const SlackConstraintCounts& slack, SlackConstraintCounts::Type type,
             Listing& listing);

/// Chi squared of the slack constraints together with observations that have `freedom` degrees of
/// freedom and the sum `weightedSquares`.
double combinedChiSquared(const SlackConstraintCounts& slack, double weightedSquares, int freedom);

/// Lists that, if there are any slack constraints.
void printCombined(const SlackConstraintCounts& slack, double weightedSquares, int freedom,
                   Listing& listing);
}  // namespace RFACS

}  // namespace talvex
