#pragma once

#include <string_view>

#include "pf/peak_shape.h"

/// What the peak shapes have in common.
namespace talvex {

/// The own widths of a reflection, as indices of `Peak::ownWidths`.
inline constexpr int kGaussianWidth = 0;
inline constexpr int kLorentzianWidth = 1;

/// Ties own width `width` to `parameter`, whose value and derivatives must already be set. If the
/// reflection refines that width, it replaces the value and the coefficients have no more say.
void exchangeOwnWidth(const Peak& peak, int width, int parameter, PeakParameters& parameters);

/// Whether two peaks exactly the strict limit apart count as coinciding.
enum class AtStrictLimit { kCoincide, kApart };

/// The overlap of two peaks `distance` apart, the limits being in units of `width`.
PairOverlap overlapOfWidth(double width, double distance, double strictLimit, double slackLimit,
                           AtStrictLimit atLimit);

/// Stops the run because the parameter `word` gives this peak the impossible `value` for a
/// `quantity` such as "width" or "variance".
[[noreturn]] void stopOnImpossibleWidth(const PeakSetting& setting, const Peak& peak,
                                        std::string_view word, std::string_view quantity,
                                        double value);

/// Returns `value` if it is finite and above zero, and otherwise stops the run in that way.
double requirePositive(const PeakSetting& setting, const Peak& peak, std::string_view word,
                       std::string_view quantity, double value);

/// The same for a value that may also be zero.
double requireNotNegative(const PeakSetting& setting, const Peak& peak, std::string_view word,
                          std::string_view quantity, double value);

/// Stops the run because the Gaussian variance U t^2 + V t + W that `parameter`, the word `word`,
/// gives this reflection (t = tan theta) is below zero, naming the reflection, the coefficients and
/// the usual cure.
[[noreturn]] void stopOnNegativeVariance(const PeakSetting& setting, const Peak& peak,
                                         int parameter, std::string_view word, double variance);

/// Stops the run because the squared width that the coefficients of `word` give this peak is below
/// zero. Its terms are all 0 or more, so the lower limits that the message names keep it possible.
[[noreturn]] void stopOnNegativeSquaredWidth(const PeakSetting& setting, const Peak& peak,
                                             std::string_view word, double squared);

/// The text of that stop, for a shape that has words of its own to put before it.
std::string impossibleWidthText(const PeakSetting& setting, const Peak& peak, std::string_view word,
                                std::string_view quantity, double value);

}  // namespace talvex
