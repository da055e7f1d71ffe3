#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/lsq/normal_matrix.h"
#include "lib/lsq/parameter_code.h"
#include "lib/numerics/real.h"

namespace talvex {

/// What an L FUDG card asks for a parameter.
struct Fudge {
  std::optional<double> factor;  ///< on the shift; 1 where none is given
  std::optional<double> lowest;
  std::optional<double> highest;
};

/// The items of the L FUDG cards, in the order read.
struct FudgeFactors {
  struct Entry {
    ParameterCode code;
    Fudge fudge;
  };
  std::vector<Entry> entries;

  /// What the first entry that names the parameter asks for.
  Fudge of(const ParameterCode& code) const;
};

/// One parameter's shift on its way to the parameter's owner, and what came of it. The owner leaves
/// all the numbers in the units that the user knows the parameter by.
struct ShiftControl {
  ParameterCode code;
  double shift = 0;
  double esd = 0;
  /// The change that the parameter is given, where fudge factors or limits, its own or those of
  /// the parameters tied to it, make that differ from the shift.
  std::optional<double> applied = std::nullopt;
  double oldValue = 0;
  double newValue = 0;

  double change() const { return applied.value_or(shift); }

  /// The full shift over its esd; 0 for a variable that was left without an esd.
  double ratio() const { return TESTOV(shift, esd) ? 0 : shift / esd; }
};

/// The shift and esd of a variable. The esd of a dependent one allows for the correlation of the
/// basic variables that it follows, from the inverse matrix.
ShiftControl SHFESD(const LsqParameterTable::Variable& variable, const LsqSolution& solution,
                    const NormalMatrix& inverse);

/// A parameter's value, as the limits of its L FUDG card see it, and the limits' units in one unit
/// of its shift.
struct LimitedValue {
  double value = 0;
  double unitsPerShift = 1;
};

/// The value before the shifts of a parameter that has limits; none for one that takes no limits.
using LimitedValueOf = std::function<std::optional<LimitedValue>(const ParameterCode&)>;

/// The changes that the basic variables are given, and the parameters whose limits they do not
/// keep.
struct FudgedChanges {
  std::vector<double> changes;
  std::vector<ParameterCode> unheld;
};

/// How two basic variables covary: the measure in which limits move them least.
using CovarianceOf = std::function<double(int, int)>;

/// Each basic variable's shift times its fudge factor, and then the changes nearest to those that
/// keep every variable within its limits. Near in the measure of the inverse matrix: a limit that
/// holds one variable back moves those that correlate with it to their best values with it held,
/// so that a run converges to the least-squares answer within the limits. Without `covarianceOf`
/// (in tests) the basic variables count alike. Every variable changes by its relation to the
/// basic variables, so that no fudge factor and no limit can break a strict constraint. Where the
/// limits cannot all hold, those of the variables that come first are kept, and the others are
/// passed over and named.
FudgedChanges fudgedChanges(const LsqParameterTable& table, const FudgeFactors& fudges,
                            std::span<const double> shifts, const LimitedValueOf& valueOf,
                            const CovarianceOf& covarianceOf = {});

/// The covariance of two basic variables, from the inverse matrix and the esds of the solution.
double basicCovariance(int i, int j, const LsqSolution& solution, const NormalMatrix& inverse);

/// The change of a variable that follows from those of the basic variables.
double changeOf(const LsqParameterTable::Variable& variable, std::span<const double> changes);

/// Gives the parameter its change, and stores the esd.
void ADJUST(Refinable& parameter, ShiftControl& shift);

/// The sizes of one cycle's shifts, in units of their esds.
class FETSHF {
 public:
  void add(const ShiftControl& shift);
  void print(int cycle, Listing& listing) const;
  double largest() const { return largest_; }

 private:
  int count_ = 0;
  double sum_ = 0;
  double largest_ = 0;
};

/// How many decimals (1 to 5) to show of a quantity whose esd is `x`.
int NSIGFG(double x);

/// Shifts that are listed side by side under one name, such as those of an atom.
struct ShiftPrintBlock {
  static constexpr int kMaxColumns = 12;

  struct Column {
    std::string name;
    ShiftControl shift;
  };
  std::string name;
  std::vector<Column> columns;
};

/// Lists the block, if it has any columns, and empties it.
void PRBLOK(ShiftPrintBlock& block, Listing& listing);

/// Writes one line of the refined-values file.
void SUMMAR(TextOutput& file, const ParameterName& name, const ShiftControl& shift);

}  // namespace talvex
