#include "lib/lsq/shifts.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {

Fudge FudgeFactors::of(const ParameterCode& code) const {
  for (const Entry& entry : entries) {
    if (KSAME(entry.code, code)) return entry.fudge;
  }
  return {};
}

Fudge FudgeFactors::of(const LsqParameterTable::Variable& variable,
                       const LsqParameterTable& table) const {
  const auto soleBasic = [](const LsqParameterTable::Variable& each) {
    return each.relation.size() == 1 ? each.relation.front().basic : each.basic;
  };
  Fudge fudge = of(variable.code);
  if (entries.empty() || soleBasic(variable) == LsqParameterTable::kDependent) return fudge;
  for (const LsqParameterTable::Variable& other : table.variables) {
    if (fudge.factor == 1 && soleBasic(other) == soleBasic(variable)) {
      fudge.factor = of(other.code).factor;
    }
  }
  return fudge;
}

ShiftControl SHFESD(const LsqParameterTable::Variable& variable, const LsqSolution& solution) {
  ShiftControl result;
  result.code = variable.code;
  if (variable.basic != LsqParameterTable::kDependent) {
    result.shift = solution.shifts[variable.basic];
    result.esd = solution.esds[variable.basic];
  }
  for (const LsqParameterTable::Term& term : variable.relation) {
    result.shift += term.coefficient * solution.shifts[term.basic];
    result.esd = std::hypot(result.esd, term.coefficient * solution.esds[term.basic]);
  }
  return result;
}

void ADJUST(Refinable& parameter, ShiftControl& shift) {
  shift.oldValue = parameter.value;
  double value = shift.oldValue + shift.fudge.factor * shift.shift;
  if (shift.fudge.lowest) value = std::max(value, *shift.fudge.lowest);
  if (shift.fudge.highest) value = std::min(value, *shift.fudge.highest);
  parameter.value = static_cast<Real>(value);
  parameter.esd = static_cast<Real>(shift.esd);
  shift.newValue = parameter.value;
}

void FETSHF::add(const ShiftControl& shift) {
  const double size = std::abs(shift.ratio());
  ++count_;
  sum_ += size;
  largest_ = std::max(largest_, size);
}

void FETSHF::print(int cycle, Listing& listing) const {
  const std::string average = "\n\n Average SHIFT/ESD for cycle " + field::I(cycle, 3);
  const std::string maximum = " Maximum SHIFT/ESD = " + field::G(largest_, 14, 5);
  if (count_ == 0) {
    listing.line(average + " is undefined," + maximum);
  } else {
    listing.line(average + " =" + field::G(sum_ / count_, 14, 5));
    listing.line(maximum);
  }
}

int NSIGFG(double x) {
  int decimals = 1;
  for (double size = std::abs(x); size < 1 && decimals < 5; size *= 10) ++decimals;
  return decimals;
}

void PRBLOK(ShiftPrintBlock& block, Listing& listing) {
  if (block.columns.empty()) return;
  constexpr int kWidth = 9;
  std::string heading = "\n  " + block.name;
  std::string ratios = " SH/SD";
  for (const ShiftPrintBlock::Column& column : block.columns) {
    heading += "   " + column.name + "  ";
    ratios += field::fittedF(std::abs(column.shift.ratio()), kWidth, 5);
  }
  const auto listRow = [&](std::string row, double ShiftControl::*quantity) {
    for (const ShiftPrintBlock::Column& column : block.columns) {
      row += field::fittedF(column.shift.*quantity, kWidth, NSIGFG(column.shift.esd));
    }
    listing.line(row);
  };
  listing.line(heading);
  listRow("   NEW", &ShiftControl::newValue);
  listRow("   ESD", &ShiftControl::esd);
  listRow(" SHIFT", &ShiftControl::shift);
  listRow("   OLD", &ShiftControl::oldValue);
  listing.line(ratios);
  block.columns.clear();
}

void SUMMAR(TextOutput& file, const ParameterName& name, const ShiftControl& shift) {
  std::string line = field::I(shift.code.phase, 3) + field::I(shift.code.source, 7) + field::X(3) +
                     name.first + field::X(2) + field::A(name.second, 8);
  for (const double value : {shift.newValue, shift.esd, shift.ratio()}) {
    line += field::G(value, 13, 6) + " ";
  }
  file.line(line);
}

}  // namespace talvex
