#include "pf/peak_table.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace talvex {
namespace {

constexpr int kLongestTransform = 4 * PeakTable::kRows;

/// A transform of N points runs over the frequencies -N/2 - 1 to N/2 - 2, and its real part is
/// kept. That is a sum over both signs of the frequency, with these weights.
double frequencyWeight(int frequency, int length) {
  return frequency == 0 || frequency >= length / 2 - 1 ? 0.5 : 1;
}

Complex spectrumOfColumn(const PeakSpectrum& spectrum, int column) {
  return column == 0 ? spectrum.value : spectrum.byParameter[column - 1];
}

/// The columns to transform. One that is zero throughout is left out, so that it picks up no
/// rounding from its partner and the least squares can tell that the parameter has no effect.
std::vector<int> liveColumns(const std::vector<PeakSpectrum>& samples,
                             std::bitset<kMaxPeakParameters> wanted) {
  std::vector<int> columns;
  columns.reserve(1 + kMaxPeakParameters);
  columns.push_back(0);
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    const auto hasEffect = [i](const PeakSpectrum& sample) { return sample.byParameter[i] != 0.0; };
    if (wanted[i] && std::any_of(samples.begin(), samples.end(), hasEffect)) {
      columns.push_back(1 + i);
    }
  }
  return columns;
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
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    peak.byParameter[i] = below * first[1 + i] + centre * second[1 + i] + above * third[1 + i];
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

PeakTabulator::PeakTabulator()
    : rules_{Rule({1.0}), Rule({-1.0 / 3, 4.0 / 3}), Rule({1.0 / 45, -4.0 / 9, 64.0 / 45})} {}

void PeakTabulator::tabulate(const Spectrum& spectrum, double reach, int order,
                             std::bitset<kMaxPeakParameters> wanted, PeakTable& table) const {
  const Rule& rule = rules_[order == 2 || order == 3 ? order - 1 : 0];
  table.step = reach / PeakTable::kPeakRow;
  table.rows = {};

  const int frequencies = countOf(rule.weights);
  const double spacing = kTwoPi / (rule.length * table.step);
  std::vector<PeakSpectrum> samples;
  samples.reserve(frequencies);
  for (int k = 0; k < frequencies; ++k) samples.push_back(spectrum(k * spacing));

  // The columns are real, so two share one transform as its real and imaginary parts.
  const std::vector<int> columns = liveColumns(samples, wanted);
  const auto wrapped = [&rule](int index) { return (index + rule.length) & (rule.length - 1); };
  std::array<Complex, kLongestTransform> storage;
  const std::span<Complex> values(storage.data(), rule.length);
  for (int i = 0; i < countOf(columns); i += 2) {
    const bool paired = i + 1 < countOf(columns);
    std::fill(values.begin(), values.end(), 0.0);
    for (int k = 0; k < frequencies; ++k) {
      const double weight = rule.weights[k] / table.step;
      const Complex a = weight * spectrumOfColumn(samples[k], columns[i]);
      const Complex b = paired ? weight * spectrumOfColumn(samples[k], columns[i + 1]) : 0.0;
      values[wrapped(-k)] += Complex(a.real() - b.imag(), a.imag() + b.real());
      values[k] += Complex(a.real() + b.imag(), b.real() - a.imag());
    }
    rule.transform.unscaled(values);
    for (int row = 0; row < PeakTable::kRows; ++row) {
      const Complex pair = values[wrapped(row - PeakTable::kPeakRow)];
      table.rows[row][columns[i]] = pair.real();
      if (paired) table.rows[row][columns[i + 1]] = pair.imag();
    }
  }
}

}  // namespace talvex
