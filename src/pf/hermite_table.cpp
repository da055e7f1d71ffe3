#include "pf/hermite_table.h"

#include <algorithm>
#include <cmath>

namespace talvex {

HermiteTable::HermiteTable(double step, int rowsBelow, int rowsAbove, int columns)
    : step_(step),
      perStep_(1 / step),
      firstPlace_(-rowsBelow),
      lastPlace_(rowsAbove),
      rowsBelow_(rowsBelow),
      rowsAbove_(rowsAbove),
      columns_(columns),
      data_(static_cast<std::size_t>(2) * (rowsBelow + rowsAbove + 1) * columns) {}

double HermiteTable::interpolate(double offset, std::span<double> values) const {
  const double place = offset * perStep_;
  if (!(place > firstPlace_ && place < lastPlace_)) return outside(place, offset, values.data());
  if (powers_.empty()) return between<0>(place, values.data());
  return inPowers<0>(place, values.data());
}

namespace {

/// The coefficients of the square and the cube on each of `steps` steps, for `columns` columns,
/// which is `Columns` where that is not 0.
template <int Columns>
void powersOf(const double* rows, int steps, int columns, double* powers) {
  if (Columns > 0) columns = Columns;
  const std::size_t width = static_cast<std::size_t>(2) * columns;
  for (int step = 0; step < steps; ++step, rows += width, powers += width) {
    for (int column = 0; column < columns; ++column) {
      // The cubic with values v0, v1 and slopes s0, s1 at the ends of one step is
      // v0 + s0 t + (3 (v1 - v0) - 2 s0 - s1) t^2 + (s0 + s1 - 2 (v1 - v0)) t^3.
      const double rise = rows[width + column] - rows[column];
      const double slope0 = rows[columns + column];
      const double slope1 = rows[width + columns + column];
      powers[column] = 3 * rise - 2 * slope0 - slope1;
      powers[columns + column] = slope0 + slope1 - 2 * rise;
    }
  }
}

}  // namespace

void HermiteTable::seal() {
  const int steps = rowsBelow_ + rowsAbove_;
  powers_.resize(static_cast<std::size_t>(2) * steps * columns_);
  const double* rows = data_.data();
  double* powers = powers_.data();
  switch (columns_) {
    case 1:
      return powersOf<1>(rows, steps, columns_, powers);
    case 2:
      return powersOf<2>(rows, steps, columns_, powers);
    case 3:
      return powersOf<3>(rows, steps, columns_, powers);
    case 4:
      return powersOf<4>(rows, steps, columns_, powers);
    case 5:
      return powersOf<5>(rows, steps, columns_, powers);
    default:
      return powersOf<0>(rows, steps, columns_, powers);
  }
}

double HermiteTable::outside(double place, double offset, double* values) const {
  if (!(step_ > 0) || std::isnan(place) || columns_ == 0) {
    std::fill(values, values + columns_, 0.0);
    return 0;
  }
  const int end = place > 0 ? rowsAbove_ : -rowsBelow_;
  return extrapolate(end, offset - end * step_, values);
}

double HermiteTable::extrapolate(int row, double beyond, double* values) const {
  const double* end = &data_[index(row, 0)];
  const double* endSlopes = end + columns_;
  const double value = end[0];
  const double rate = endSlopes[0] * perStep_ / value;
  // Only a tail that falls away is continued; anything else is taken as negligible.
  if (!(value > 0) || !(rate * beyond < 0)) {
    std::fill(values, values + columns_, 0.0);
    return 0;
  }
  const double fall = std::exp(rate * beyond);
  values[0] = value * fall;
  for (int column = 1; column < columns_; ++column) {
    // The derivative of value * exp(rate * beyond) follows both the value and the rate.
    const double columnValue = end[column];
    const double columnRate = (endSlopes[column] * perStep_ - rate * columnValue) / value;
    values[column] = fall * (columnValue + value * beyond * columnRate);
  }
  return rate * values[0];
}

}  // namespace talvex
