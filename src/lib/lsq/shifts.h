#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/lsq/normal_matrix.h"
#include "lib/lsq/parameter_code.h"
#include "lib/numerics/real.h"

namespace talvex {

/// What an L FUDG card asks for a parameter.
struct Fudge {
  double factor = 1;  ///< on the shift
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

  /// The same for a variable, which if it has no factor takes that of one that is tied to it in a
  /// fixed ratio. Shifts damped unequally would break the tie, and move an atom off its site.
  Fudge of(const LsqParameterTable::Variable& variable, const LsqParameterTable& table) const;
};

/// One parameter's shift on its way to the parameter's owner, and what came of it. The owner leaves
/// all four numbers in the units that the user knows the parameter by.
struct ShiftControl {
  ParameterCode code;
  double shift = 0;
  double esd = 0;
  Fudge fudge;
  double oldValue = 0;
  double newValue = 0;

  /// The full shift over its esd; 0 for a variable that was left without an esd.
  double ratio() const { return TESTOV(shift, esd) ? 0 : shift / esd; }
};

/// The shift and esd of a variable. The terms of a dependent one count as uncorrelated.
ShiftControl SHFESD(const LsqParameterTable::Variable& variable, const LsqSolution& solution);

/// Applies the shift, with its fudge factor and limits, and stores the esd.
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
