#include "pf/peak_table.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace talvex {
namespace {

/// A transform of N points runs over the frequencies -N/2 - 1 to N/2 - 2, and its real part is
/// kept. That is a sum over both signs of the frequency, with these weights.
double frequencyWeight(int frequency, int length) {
  return frequency == 0 || frequency >= length / 2 - 1 ? 0.5 : 1;
}

/// The parameters whose columns are transformed. One without effect is left out, so that its column
/// picks up no rounding and the least squares can tell.
std::vector<int> liveParameters(const std::vector<PeakSpectrum>& samples,
                                std::bitset<kMaxPeakParameters> wanted) {
  std::vector<int> live;
  live.reserve(kMaxPeakParameters);
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    const auto hasEffect = [i](const PeakSpectrum& sample) { return sample.byParameter[i] != 0.0; };
    if (wanted[i] && std::any_of(samples.begin(), samples.end(), hasEffect)) live.push_back(i);
  }
  return live;
}

/// Adds to the derivatives what the change of step does to the rows. A longer step gives the rows
/// of a peak that has shrunk in proportion, and is lower by as much.
void followStep(std::vector<PeakSpectrum>& samples, const std::vector<int>& live,
                const TableReach& reach) {
  if (live.empty()) return;
  for (PeakSpectrum& sample : samples) {
    Complex fall = sample.value;
    for (int i = 0; i < kMaxPeakParameters; ++i) fall += reach.stretch[i] * sample.byParameter[i];
    for (const int i : live) sample.byParameter[i] -= reach.logByParameter[i] * fall;
  }
}

}  // namespace

PeakValue PeakTable::at(double offset, MiddleRow middle) const {
  const double steps = offset / step;
  if (!(std::abs(steps) < kPeakRow)) return {};
  const int node = static_cast<int>(middle == MiddleRow::kNearest ? std::round(steps) : steps);
  const int row = kPeakRow + node;
  if (row < 1 || row > kRows - 2) return {};

  const double p = steps - node;
  const auto [below, centre, above] = parabolaWeights(p);
  const Row& first = rows[row - 1];
  const Row& second = rows[row];
  const Row& third = rows[row + 1];
  PeakValue peak;
  peak.value = below * first[0] + centre * second[0] + above * third[0];
  peak.byPosition = -((p - 0.5) * first[0] - 2 * p * second[0] + (p + 0.5) * third[0]) / step;
  const double byLogStep = offset * peak.byPosition;
  for (unsigned long live = liveColumns.to_ulong(); live != 0; live &= live - 1) {
    const int i = std::countr_zero(live);
    peak.byParameter[i] = below * first[1 + i] + centre * second[1 + i] + above * third[1 + i] +
                          byLogStep * logStepByParameter[i];
  }
  return peak;
}

bool PeakTable::usable() const {
  // Every frequency enters every row, so one row tells.
  const Row& row = rows[kPeakRow];
  const auto finite = [](double x) { return std::isfinite(x); };
  return step > 0 && finite(step) && std::all_of(row.begin(), row.end(), finite);
}

PeakTabulator::Rule::Rule(const std::vector<double>& richardsonWeights)
    : length(PeakTable::kRows << (richardsonWeights.size() - 1)),
      transform(length),
      weights(length / 2 + length / PeakTable::kRows + 1) {
  int points = PeakTable::kRows;
  for (const double share : richardsonWeights) {
    const int stride = length / points;
    for (int k = 0; k <= points / 2 + 1; ++k) {
      weights[k * stride] += share * frequencyWeight(k, points) / points;
    }
    points *= 2;
  }
}

void PeakTabulator::Rule::fillColumns(const std::vector<PeakSpectrum>& samples, int first,
                                      std::optional<int> second, PeakTable& table) const {
  std::vector<Complex> values(length);
  const double perStep = 1 / table.step;
  const int wrap = length - 1;
  for (int k = 0; k < countOf(samples); ++k) {
    const double weight = weights[k] * perStep;
    const Complex a = weight * (first == 0 ? samples[k].value : samples[k].byParameter[first - 1]);
    const Complex b = second ? weight * samples[k].byParameter[*second - 1] : 0.0;
    values[(length - k) & wrap] += Complex(a.real() - b.imag(), a.imag() + b.real());
    values[k] += Complex(a.real() + b.imag(), b.real() - a.imag());
  }
  transform.unscaled(values);
  for (int row = 0; row < PeakTable::kRows; ++row) {
    const Complex& pair = values[(length + row - PeakTable::kPeakRow) & wrap];
    if (first == 0) table.rows[row] = {};
    table.rows[row][first] = pair.real();
    if (second) table.rows[row][*second] = pair.imag();
  }
}

PeakTabulator::PeakTabulator()
    : rules_{Rule({1.0}), Rule({-1.0 / 3, 4.0 / 3}), Rule({1.0 / 45, -4.0 / 9, 64.0 / 45})} {}

std::shared_ptr<const PeakTable> PeakTabulator::tabulate(
    const Spectrum& spectrum, const TableReach& reach, int order,
    std::bitset<kMaxPeakParameters> wanted) const {
  const Rule& rule = rules_[order == 2 || order == 3 ? order - 1 : 0];
  const auto result = std::make_shared_for_overwrite<PeakTable>();
  PeakTable& table = *result;
  table.step = reach.distance / PeakTable::kPeakRow;

  const double spacing = kTwoPi / (rule.length * table.step);
  std::vector<PeakSpectrum> samples;
  samples.reserve(rule.weights.size());
  for (int k = 0; k < countOf(rule.weights); ++k) samples.push_back(spectrum(k * spacing));

  const std::vector<int> live = liveParameters(samples, wanted);
  followStep(samples, live, reach);
  table.liveColumns.reset();
  for (const int i : live) {
    table.logStepByParameter[i] = reach.logByParameter[i];
    table.liveColumns.set(i);
  }

  const auto columnAt = [&live](int n) {
    return n < countOf(live) ? std::optional(1 + live[n]) : std::nullopt;
  };
  rule.fillColumns(samples, 0, columnAt(0), table);
  for (int n = 1; n < countOf(live); n += 2) {
    rule.fillColumns(samples, 1 + live[n], columnAt(n + 1), table);
  }
  return result;
}

}  // namespace talvex
