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
  return between<0>(place, values.data());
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
