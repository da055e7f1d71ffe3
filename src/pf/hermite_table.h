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
/// frequency) or from values and slopes computed in real space. Once filled it is sealed, which
/// puts the cubic on each step in powers of the share of the step and makes reading it cheaper;
/// changing a row unseals it again.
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
  double& value(int row, int column) {
    powers_.clear();
    return data_[index(row, column)];
  }
  double& slope(int row, int column) {
    powers_.clear();
    return data_[index(row, column) + columns_];
  }
  double value(int row, int column) const { return data_[index(row, column)]; }
  double slope(int row, int column) const { return data_[index(row, column) + columns_]; }

  /// Every column at `offset` into `values`, and the derivative of the first column by the
  /// offset. `values` holds `columns()` numbers.
  double interpolate(double offset, std::span<double> values) const;

  /// Works out the cubic on each step in powers of the share of the step, once the rows are final:
  /// the last thing done to a table before it is shared for reading.
  void seal();

  /// The same as `interpolate` for a table known to have `Columns` columns, whose loop the
  /// compiler unrolls: this is what is done at every point of a profile.
  template <int Columns>
  double interpolate(double offset, double* values) const {
    const double place = offset * perStep_;
    if (!(place > firstPlace_ && place < lastPlace_)) return outside(place, offset, values);
    if (powers_.empty()) return between<Columns>(place, values);
    return inPowers<Columns>(place, values);
  }

 private:
  int index(int row, int column) const { return 2 * (row + rowsBelow_) * columns_ + column; }

  /// The row at or below `place` steps from 0. Truncation, corrected below zero, is cheaper than
  /// floor, which the baseline instruction set that we build for makes a call.
  static int rowAt(double place) {
    const int row = static_cast<int>(place);
    return place < row ? row - 1 : row;
  }

  /// Between two rows of a sealed table, `place` steps from 0, from the powers of the share of the
  /// step: a few multiply-adds for each column, and the same again for the slope of the first.
  /// `Columns` is 0 where the count is known only here.
  template <int Columns>
  double inPowers(double place, double* values) const {
    const int columns = Columns > 0 ? Columns : columns_;
    const int row = rowAt(place);
    const double t = place - row;
    const std::size_t start = static_cast<std::size_t>(2) * (row + rowsBelow_) * columns;
    const double* values0 = &data_[start];
    const double* slopes0 = values0 + columns;
    const double* squares = &powers_[start];
    const double* cubes = squares + columns;
    for (int column = 0; column < columns; ++column) {
      values[column] =
          values0[column] + t * (slopes0[column] + t * (squares[column] + t * cubes[column]));
    }
    return (slopes0[0] + t * (2 * squares[0] + 3 * t * cubes[0])) * perStep_;
  }

  /// The same from the Hermite basis, on a table that is not sealed.
  template <int Columns>
  double between(double place, double* values) const {
    const int columns = Columns > 0 ? Columns : columns_;
    const int row = rowAt(place);
    const double t = place - row;
    const double u = 1 - t;
    // The cubic Hermite basis on one step: values and slopes at its two ends.
    const double fromValue = (1 + 2 * t) * u * u;
    const double fromSlope = t * u * u;
    const double toValue = t * t * (3 - 2 * t);
    const double toSlope = -t * t * u;
    const double* firstValues = &data_[index(row, 0)];
    const double* firstSlopes = firstValues + columns;
    const double* secondValues = firstSlopes + columns;
    const double* secondSlopes = secondValues + columns;
    for (int column = 0; column < columns; ++column) {
      values[column] = fromValue * firstValues[column] + fromSlope * firstSlopes[column] +
                       toValue * secondValues[column] + toSlope * secondSlopes[column];
    }
    const double valueRate = 6 * t * u;
    const double slope = valueRate * (secondValues[0] - firstValues[0]) +
                         u * (1 - 3 * t) * firstSlopes[0] + t * (3 * t - 2) * secondSlopes[0];
    return slope * perStep_;
  }

  /// At or beyond an end row, or where there is nothing to interpolate.
  double outside(double place, double offset, double* values) const;

  /// Past an end, from the end row `row` and the distance `beyond` from it.
  double extrapolate(int row, double beyond, double* values) const;

  double step_ = 0;
  double perStep_ = 0;
  double firstPlace_ = 0;  ///< -rowsBelow_ and rowsAbove_, ready to compare
  double lastPlace_ = 0;
  int rowsBelow_ = 0;
  int rowsAbove_ = 0;
  int columns_ = 0;
  std::vector<double> data_;
  /// Made by `seal`: for each step, every column's coefficient of the square of the share of the
  /// step, and then of its cube. With the value and slope of the row that begins the step, they
  /// make the cubic Hermite interpolant.
  std::vector<double> powers_;
};

}  // namespace talvex
