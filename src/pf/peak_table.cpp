#include "pf/peak_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace talvex {
namespace {

/// The parameters whose columns are transformed, in order. One without effect is left out, so that
/// its column picks up no rounding and the least squares can tell.
struct LiveParameters {
  std::array<int, kMaxPeakParameters> parameter{};
  int count = 0;

  std::span<const int> list() const { return std::span(parameter.data(), count); }
};

LiveParameters liveParameters(std::span<const PeakSpectrum> samples,
                              std::bitset<kMaxPeakParameters> wanted) {
  LiveParameters live;
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    const auto hasEffect = [i](const PeakSpectrum& sample) { return sample.byParameter[i] != 0.0; };
    if (wanted[i] && std::any_of(samples.begin(), samples.end(), hasEffect)) {
      live.parameter[live.count++] = i;
    }
  }
  return live;
}

/// Adds to the derivatives what the change of step does to the rows. A longer step gives the rows
/// of a peak that has shrunk in proportion, and is lower by as much. A row of slopes times the step
/// scales in the same way, so the same holds for it.
void followStep(std::span<PeakSpectrum> samples, std::span<const int> live,
                const TableReach& reach) {
  if (live.empty()) return;
  // Shares and unused parameters do not stretch, and add nothing.
  std::array<int, kMaxPeakParameters> stretching{};
  int count = 0;
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    if (reach.stretch[i] != 0) stretching[count++] = i;
  }
  for (PeakSpectrum& sample : samples) {
    Complex fall = sample.value;
    for (int n = 0; n < count; ++n) {
      fall += reach.stretch[stretching[n]] * sample.byParameter[stretching[n]];
    }
    for (const int i : live) sample.byParameter[i] -= reach.logByParameter[i] * fall;
  }
}

/// Puts into `values` the input of the transform that gives a column and its slope times the step
/// as its real and imaginary parts, from the column's spectrum at the frequencies 0, 1, 2 ...
/// `rising` and `falling` are the weights of the frequencies over the step, times 1 + 2 pi k / N
/// and 1 - 2 pi k / N.
template <class ColumnSpectrum>
void packColumn(const ColumnSpectrum& spectrumAt, std::span<const double> rising,
                std::span<const double> falling, std::span<Complex> values) {
  const int length = countOf(values);
  const int last = countOf(rising) - 1;
  // The column at -k and its slope, times i, at +k: a + i b with b = -i (2 pi k / length) a, and
  // the same with the frequency turned round. At 0 and at the ends the two meet.
  for (int k = 1; k < last; ++k) {
    const Complex& sample = spectrumAt(k);
    values[length - k] = Complex(rising[k] * sample.real(), rising[k] * sample.imag());
    values[k] = Complex(falling[k] * sample.real(), -falling[k] * sample.imag());
  }
  for (const int k : {0, last}) {
    const Complex& sample = spectrumAt(k);
    values[k] =
        Complex((rising[k] + falling[k]) * sample.real(), (rising[k] - falling[k]) * sample.imag());
  }
}

/// The weight of each frequency 0, 1, 2 ... of the longest of `lengths` transforms, twice as long
/// each, when their results are combined with `shares`. A transform of N points runs over the
/// frequencies -N/2 to N/2, the two ends sharing one point, so 0 and N/2 count half.
std::vector<double> frequencyWeights(int shortest, std::span<const double> shares) {
  const int longest = shortest << (shares.size() - 1);
  std::vector<double> weights(longest / 2 + 1);
  int points = shortest;
  for (const double share : shares) {
    const int stride = longest / points;
    for (int k = 0; k <= points / 2; ++k) {
      const double half = k == 0 || k == points / 2 ? 0.5 : 1;
      weights[k * stride] += share * half / points;
    }
    points *= 2;
  }
  return weights;
}

std::span<const double> richardsonShares(int order) {
  static constexpr double kOne[] = {1};
  static constexpr double kTwo[] = {-1.0 / 3, 4.0 / 3};
  static constexpr double kThree[] = {1.0 / 45, -4.0 / 9, 64.0 / 45};
  if (order == 2) return kTwo;
  if (order == 3) return kThree;
  return kOne;
}

/// What the repeats of a Lorentzian of full width `width`, a period apart, add at `x`, with its
/// slope and the derivatives of both by the width. The sum over every repeat is a closed form;
/// the Lorentzian itself is taken from it.
struct LorentzianRepeats {
  double value = 0;
  double slope = 0;
  double byWidth = 0;
  double slopeByWidth = 0;
};

LorentzianRepeats lorentzianRepeats(double x, double width, double period) {
  const double half = width / 2;
  const double a = kTwoPi * half / period;
  const double b = kTwoPi * x / period;
  const double sinhA = std::sinh(a);
  const double coshA = std::cosh(a);
  const double sinB = std::sin(b);
  // cosh a - cos b, without the cancellation near the peak
  const double d = 2 * square(std::sinh(a / 2)) + 2 * square(std::sin(b / 2));
  const double sum = sinhA / (period * d);
  const double sumByA = (coshA * d - sinhA * sinhA) / (period * d * d);
  const double sumByB = -sinhA * sinB / (period * d * d);
  const double sumByAB = -sinB * (coshA * d - 2 * sinhA * sinhA) / (period * d * d * d);

  const double q = x * x + half * half;
  const double line = half / (kPi * q);
  const double lineByHalf = (x * x - half * half) / (kPi * q * q);
  const double lineSlope = -2 * half * x / (kPi * q * q);
  const double lineSlopeByHalf = -2 * x * (q - 4 * half * half) / (kPi * q * q * q);

  const double perA = kPi / period;  // of a by the full width
  const double perB = kTwoPi / period;
  return {sum - line, perB * sumByB - lineSlope, perA * sumByA - lineByHalf / 2,
          perA * perB * sumByAB - lineSlopeByHalf / 2};
}

/// Takes out of the table what the repeats of the Lorentzian tail put into it. Far from the peak
/// the tail of any peak with a Lorentzian is that of the Lorentzian alone, so the repeats of the
/// one stand for those of the other. The row values scale with the step as the peak does, and so
/// do the repeats, which gives their part in the derivatives that follow the step.
void removeLorentzianRepeats(const TableReach& reach, int shortest, std::span<const double> shares,
                             std::span<const int> live, PeakTable& table) {
  const double width = reach.lorentzian;
  if (!(width > 0)) return;
  HermiteTable& columns = table.columns;
  const double step = columns.step();
  for (int row = -columns.rowsBelow(); row <= columns.rowsAbove(); ++row) {
    LorentzianRepeats sum;
    int points = shortest;
    for (const double share : shares) {
      const LorentzianRepeats one = lorentzianRepeats(row * step, width, points * step);
      sum.value += share * one.value;
      sum.slope += share * one.slope;
      sum.byWidth += share * one.byWidth;
      sum.slopeByWidth += share * one.slopeByWidth;
      points *= 2;
    }
    const double slope = step * sum.slope;
    const double slopeByWidth = step * sum.slopeByWidth;
    const double valueByLogStep = -sum.value - width * sum.byWidth;
    const double slopeByLogStep = -slope - width * slopeByWidth;
    columns.value(row, 0) -= sum.value;
    columns.slope(row, 0) -= slope;
    for (int n = 0; n < countOf(live); ++n) {
      const int i = live[n];
      const bool widens = reach.lorentzianParameters[i];
      columns.value(row, 1 + n) -=
          (widens ? sum.byWidth : 0) + valueByLogStep * reach.logByParameter[i];
      columns.slope(row, 1 + n) -=
          (widens ? slopeByWidth : 0) + slopeByLogStep * reach.logByParameter[i];
    }
  }
}

/// `PeakTable::at` for a table of `Columns` columns.
template <int Columns>
PeakValue peakAt(const PeakTable& table, double offset) {
  std::array<double, Columns> found;
  const double slope = table.columns.interpolate<Columns>(offset, found.data());
  PeakValue peak;
  if (!(found[0] > 0)) return peak;
  peak.value = found[0];
  peak.byPosition = -slope;
  const double byLogStep = offset * peak.byPosition;
  for (int n = 0; n + 1 < Columns; ++n) {
    const int i = table.liveParameter[n];
    peak.byParameter[i] = found[1 + n] + byLogStep * table.logStepByParameter[i];
  }
  return peak;
}

}  // namespace

PeakValue PeakTable::at(double offset) const {
  static_assert(kMaxPeakParameters == 8, "one case for each count of columns");
  switch (columns.columns()) {
    case 1:
      return peakAt<1>(*this, offset);
    case 2:
      return peakAt<2>(*this, offset);
    case 3:
      return peakAt<3>(*this, offset);
    case 4:
      return peakAt<4>(*this, offset);
    case 5:
      return peakAt<5>(*this, offset);
    case 6:
      return peakAt<6>(*this, offset);
    case 7:
      return peakAt<7>(*this, offset);
    case 8:
      return peakAt<8>(*this, offset);
    case 9:
      return peakAt<9>(*this, offset);
    default:
      return {};
  }
}

bool PeakTable::usable() const {
  // Every frequency enters every row, so one row tells.
  const double step = columns.step();
  if (!(step > 0 && std::isfinite(step)) || columns.columns() == 0) return false;
  for (int column = 0; column < columns.columns(); ++column) {
    if (!std::isfinite(columns.value(0, column)) || !std::isfinite(columns.slope(0, column))) {
      return false;
    }
  }
  return true;
}

const std::vector<double>& PeakTabulator::weightsOf(int shortest, int order) const {
  const std::pair key(shortest, order);
  auto found = weights_.find(key);
  if (found == weights_.end()) {
    found = weights_.emplace(key, frequencyWeights(shortest, richardsonShares(order))).first;
  }
  return found->second;
}

const FT01A& PeakTabulator::transformOf(int length) const {
  auto found = transforms_.find(length);
  if (found == transforms_.end()) found = transforms_.emplace(length, FT01A(length)).first;
  return found->second;
}

std::optional<PeakTabulator::Layout> PeakTabulator::layoutOf(const TableReach& reach,
                                                             int order) const {
  const double step = reach.step;
  const double below = std::ceil(reach.below / step);
  const double above = std::ceil(reach.above / step);
  if (!(step > 0 && below >= 1 && above >= 1 && below <= kMaxRows && above <= kMaxRows)) {
    return std::nullopt;
  }
  Layout layout;
  layout.rowsBelow = std::max(static_cast<int>(below), reach.rowsBelow);
  layout.rowsAbove = std::max(static_cast<int>(above), reach.rowsAbove);
  const double periodRows = std::min(std::ceil(reach.period / step), 4.0 * kMaxRows);
  layout.shortest = static_cast<int>(std::bit_ceil(static_cast<unsigned>(
      std::max({layout.rowsBelow + layout.rowsAbove + 2.0, periodRows, 16.0}))));
  layout.frequencies = countOf(weightsOf(layout.shortest, order));
  layout.length = 2 * (layout.frequencies - 1);
  layout.spacing = kTwoPi / (layout.length * step);
  return layout;
}

std::shared_ptr<const PeakTable> PeakTabulator::unusable(double step) {
  const auto result = std::make_shared<PeakTable>();
  result->columns = HermiteTable(step, 0, 0, 0);
  return result;
}

std::shared_ptr<const PeakTable> PeakTabulator::transformed(
    const Layout& layout, const TableReach& reach, int order,
    std::bitset<kMaxPeakParameters> wanted) const {
  const auto result = std::make_shared<PeakTable>();
  PeakTable& table = *result;
  const double step = reach.step;
  const int rowsBelow = layout.rowsBelow;
  const int rowsAbove = layout.rowsAbove;
  const int shortest = layout.shortest;
  const int length = layout.length;
  const int frequencies = layout.frequencies;
  const std::span<const double> shares = richardsonShares(order);
  const std::vector<double>& weights = weightsOf(shortest, order);
  const std::span<PeakSpectrum> samples(samples_.data(), frequencies);

  const LiveParameters live = liveParameters(samples, wanted);
  followStep(samples, live.list(), reach);
  for (int n = 0; n < live.count; ++n) {
    table.logStepByParameter[live.parameter[n]] = reach.logByParameter[live.parameter[n]];
    table.liveColumns.set(live.parameter[n]);
    table.liveParameter[n] = live.parameter[n];
  }
  table.columns = HermiteTable(step, rowsBelow, rowsAbove, 1 + live.count);

  // Each column and its slope are real, so they share one transform as its real and imaginary
  // parts. The slope comes from the spectrum times -i omega, and is stored times the step.
  const double perStep = 1 / step;
  rising_.resize(frequencies);
  falling_.resize(frequencies);
  for (int k = 0; k < frequencies; ++k) {
    const double weight = weights[k] * perStep;
    const double turn = kTwoPi * k / length;
    rising_[k] = weight * (1 + turn);
    falling_[k] = weight * (1 - turn);
  }
  const FT01A& transform = transformOf(length);
  values_.resize(length);
  const std::span<Complex> values(values_);
  const int wrap = length - 1;
  for (int column = 0; column <= live.count; ++column) {
    if (column == 0) {
      packColumn([&](int k) -> const Complex& { return samples[k].value; }, rising_, falling_,
                 values);
    } else {
      const int parameter = live.parameter[column - 1];
      packColumn([&](int k) -> const Complex& { return samples[k].byParameter[parameter]; },
                 rising_, falling_, values);
    }
    transform.unscaled(values);
    // The rows before the peak are the last of the transform.
    double* into = &table.columns.value(-rowsBelow, column);
    const int stride = 2 * table.columns.columns();
    const int slope = table.columns.columns();
    for (int row = -rowsBelow; row <= rowsAbove; ++row, into += stride) {
      const Complex& pair = values[(length + row) & wrap];
      into[0] = pair.real();
      into[slope] = pair.imag();
    }
  }
  removeLorentzianRepeats(reach, shortest, shares, live.list(), table);
  table.columns.seal();
  return result;
}

}  // namespace talvex
