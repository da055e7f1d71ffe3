#include "pf/hermite_table.h"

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
  if (!(place > firstPlace_ && place < lastPlace_)) {
    if (!(step_ > 0) || std::isnan(place) || columns_ == 0) {
      for (double& value : values) value = 0;
      return 0;
    }
    const int end = place > 0 ? rowsAbove_ : -rowsBelow_;
    return extrapolate(end, offset - end * step_, values);
  }
  // The row at or below the place. Truncation, corrected below zero, is cheaper than floor, which
  // the baseline instruction set that we build for makes a call.
  int row = static_cast<int>(place);
  if (place < row) --row;
  const double t = place - row;
  const double u = 1 - t;
  // The cubic Hermite basis on one step: values and slopes at its two ends.
  const double fromValue = (1 + 2 * t) * u * u;
  const double fromSlope = t * u * u;
  const double toValue = t * t * (3 - 2 * t);
  const double toSlope = -t * t * u;
  const double* firstValues = &data_[index(row, 0)];
  const double* firstSlopes = firstValues + columns_;
  const double* secondValues = firstSlopes + columns_;
  const double* secondSlopes = secondValues + columns_;
  for (int column = 0; column < columns_; ++column) {
    values[column] = fromValue * firstValues[column] + fromSlope * firstSlopes[column] +
                     toValue * secondValues[column] + toSlope * secondSlopes[column];
  }
  const double valueRate = 6 * t * u;
  const double slope = valueRate * (secondValues[0] - firstValues[0]) +
                       u * (1 - 3 * t) * firstSlopes[0] + t * (3 * t - 2) * secondSlopes[0];
  return slope * perStep_;
}

double HermiteTable::extrapolate(int row, double beyond, std::span<double> values) const {
  const double* end = &data_[index(row, 0)];
  const double* endSlopes = end + columns_;
  const double value = end[0];
  const double rate = endSlopes[0] * perStep_ / value;
  // Only a tail that falls away is continued; anything else is taken as negligible.
  if (!(value > 0) || !(rate * beyond < 0)) {
    for (double& v : values) v = 0;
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
