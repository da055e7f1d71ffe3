#include "pf/hermite_table.h"

#include <cmath>

namespace talvex {

HermiteTable::HermiteTable(double step, int rowsBelow, int rowsAbove, int columns)
    : step_(step),
      rowsBelow_(rowsBelow),
      rowsAbove_(rowsAbove),
      columns_(columns),
      data_(static_cast<std::size_t>(2) * (rowsBelow + rowsAbove + 1) * columns) {}

double HermiteTable::interpolate(double offset, std::span<double> values) const {
  const double place = offset / step_;
  if (!(place > -rowsBelow_ && place < rowsAbove_)) {
    if (!(step_ > 0) || std::isnan(place) || columns_ == 0) {
      for (double& value : values) value = 0;
      return 0;
    }
    const int end = place > 0 ? rowsAbove_ : -rowsBelow_;
    return extrapolate(end, offset - end * step_, values);
  }
  const int row = static_cast<int>(std::floor(place));
  const double t = place - row;
  const double u = 1 - t;
  // The cubic Hermite basis on one step: values and slopes at its two ends.
  const double fromValue = (1 + 2 * t) * u * u;
  const double fromSlope = t * u * u;
  const double toValue = t * t * (3 - 2 * t);
  const double toSlope = -t * t * u;
  const double* first = &data_[index(row, 0)];
  const double* second = first + 2 * columns_;
  for (int column = 0; column < columns_; ++column) {
    values[column] = fromValue * first[2 * column] + fromSlope * first[2 * column + 1] +
                     toValue * second[2 * column] + toSlope * second[2 * column + 1];
  }
  const double valueRate = 6 * t * u;
  const double slope =
      valueRate * (second[0] - first[0]) + u * (1 - 3 * t) * first[1] + t * (3 * t - 2) * second[1];
  return slope / step_;
}

double HermiteTable::extrapolate(int row, double beyond, std::span<double> values) const {
  const double* end = &data_[index(row, 0)];
  const double value = end[0];
  const double rate = end[1] / step_ / value;
  // Only a tail that falls away is continued; anything else is taken as negligible.
  if (!(value > 0) || !(rate * beyond < 0)) {
    for (double& v : values) v = 0;
    return 0;
  }
  const double fall = std::exp(rate * beyond);
  values[0] = value * fall;
  for (int column = 1; column < columns_; ++column) {
    // The derivative of value * exp(rate * beyond) follows both the value and the rate.
    const double columnValue = end[2 * column];
    const double columnRate = (end[2 * column + 1] / step_ - rate * columnValue) / value;
    values[column] = fall * (columnValue + value * beyond * columnRate);
  }
  return rate * values[0];
}

}  // namespace talvex
