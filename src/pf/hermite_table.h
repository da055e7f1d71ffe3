#pragma once

#include <algorithm>
#include <span>
#include <vector>

namespace talvex {

/// Columns of a smooth function tabulated at equal steps about 0, each row holding every column's
/// value and then every column's slope times the step. Read by cubic Hermite interpolation, the
/// result and its first derivative are continuous everywhere: across rows, and past either end,
/// where each column goes on as the exponential that matches the first column's value and slope at
/// the end row.
///
/// A table can be filled from a transform (the slopes then come exactly from the spectrum times the
/// frequency) or from values and slopes computed in real space.
class HermiteTable {
 public:
  HermiteTable() = default;
  /// Rows at the offsets -`rowsBelow` .. `rowsAbove` steps, all zero.
  HermiteTable(double step, int rowsBelow, int rowsAbove, int columns);

  double step() const { return step_; }
  int rowsBelow() const { return rowsBelow_; }
  int rowsAbove() const { return rowsAbove_; }
  int columns() const { return columns_; }
  double reach() const { return step_ * std::min(rowsBelow_, rowsAbove_); }

  /// The value of `column` at `row` steps from 0, and its slope times the step.
  double& value(int row, int column) { return data_[index(row, column)]; }
  double& slope(int row, int column) { return data_[index(row, column) + columns_]; }
  double value(int row, int column) const { return data_[index(row, column)]; }
  double slope(int row, int column) const { return data_[index(row, column) + columns_]; }

  /// Every column at `offset` into `values`, and the derivative of the first column by the
  /// offset. `values` holds `columns()` numbers.
  double interpolate(double offset, std::span<double> values) const;

 private:
  int index(int row, int column) const { return 2 * (row + rowsBelow_) * columns_ + column; }

  /// Past an end, from the end row `row` and the distance `beyond` from it.
  double extrapolate(int row, double beyond, std::span<double> values) const;

  double step_ = 0;
  double perStep_ = 0;
  double firstPlace_ = 0;  ///< -rowsBelow_ and rowsAbove_, ready to compare
  double lastPlace_ = 0;
  int rowsBelow_ = 0;
  int rowsAbove_ = 0;
  int columns_ = 0;
  std::vector<double> data_;
};

}  // namespace talvex
