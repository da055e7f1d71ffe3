#include "lib/lsq/shifts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/io/fields.h"

namespace talvex {

Fudge FudgeFactors::of(const ParameterCode& code) const {
  for (const Entry& entry : entries) {
    if (KSAME(entry.code, code)) return entry.fudge;
  }
  return {};
}

namespace {

using Term = LsqParameterTable::Term;

/// The basic variables that a variable follows, with their coefficients.
std::vector<Term> termsOf(const LsqParameterTable::Variable& variable) {
  if (variable.basic != LsqParameterTable::kDependent) return {{variable.basic, 1}};
  return variable.relation;
}

double changeOf(const std::vector<Term>& terms, std::span<const double> changes) {
  double change = 0;
  for (const Term& term : terms) change += term.coefficient * changes[term.basic];
  return change;
}

/// A basic variable's factor is its own, or else that of the first variable that follows it, so
/// that every parameter tied to it moves by the same fraction of its shift.
double factorOf(int basic, const LsqParameterTable& table, const FudgeFactors& fudges) {
  const double own = fudges.of(table.codeOfBasic(basic)).factor;
  if (own != 1) return own;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const bool follows = std::any_of(variable.relation.begin(), variable.relation.end(),
                                     [basic](const Term& term) { return term.basic == basic; });
    if (!follows) continue;
    const double factor = fudges.of(variable.code).factor;
    if (factor != 1) return factor;
  }
  return 1;
}

/// A variable with limits, and the value that they apply to before the cycle's shifts.
class LimitedVariable {
 public:
  LimitedVariable(std::vector<Term> terms, const LimitedValue& start, const Fudge& fudge)
      : terms_(std::move(terms)),
        start_(start),
        lowest_(fudge.lowest.value_or(-std::numeric_limits<double>::infinity())),
        highest_(fudge.highest.value_or(std::numeric_limits<double>::infinity())) {
    // Far below the precision of a stored value.
    constexpr double kRelativeTolerance = 1e-9;
    double size = 1;
    for (const auto& limit : {fudge.lowest, fudge.highest}) {
      if (limit) size = std::max(size, std::abs(*limit));
    }
    tolerance_ = kRelativeTolerance * size;
  }

  /// Changes the basic variables, if need be, so that this variable keeps within its limits. True
  /// when it changed them.
  bool keepWithin(std::span<double> changes) const {
    const double change = start_.unitsPerShift * changeOf(terms_, changes);
    const double value = start_.value + change;
    const double target = std::min(std::max(value, lowest_), highest_);
    if (std::abs(target - value) <= tolerance_) return false;
    if (terms_.size() == 1) {
      // A parameter that moves in a fixed ratio to one basic variable is taken to its limit as it
      // would be without the tie, even from a start beyond it.
      const double perBasic = start_.unitsPerShift * terms_.front().coefficient;
      if (perBasic == 0) return false;
      changes[terms_.front().basic] = (target - start_.value) / perBasic;
      return true;
    }
    // Any other is given a fraction of its change, in which each of its terms shares alike: one
    // that starts beyond a limit is kept from going further.
    if (change == 0) return false;
    const double fraction = std::clamp((target - start_.value) / change, 0.0, 1.0);
    if (fraction == 1) return false;
    for (const Term& term : terms_) changes[term.basic] *= fraction;
    return true;
  }

  /// True when the changes take this variable further beyond its limits than it started.
  bool goesBeyond(std::span<const double> changes) const {
    const double value = start_.value + start_.unitsPerShift * changeOf(terms_, changes);
    return beyond(value) > beyond(start_.value) + tolerance_;
  }

  /// Stops every basic variable that it follows; true if one was moving.
  bool stop(std::span<double> changes) const {
    bool moving = false;
    for (const Term& term : terms_) {
      moving = moving || changes[term.basic] != 0;
      changes[term.basic] = 0;
    }
    return moving;
  }

 private:
  double beyond(double value) const { return std::max({lowest_ - value, value - highest_, 0.0}); }

  std::vector<Term> terms_;
  LimitedValue start_;
  double lowest_;
  double highest_;
  double tolerance_;
};

/// How the basic variables covary, from the correlations of the inverse matrix and the esds, which
/// carry the cycle's esd factor.
double covariance(int i, int j, const LsqSolution& solution, const NormalMatrix& inverse) {
  if (i == j) return square(solution.esds[i]);
  const double variances = inverse.ELEMAT(i, i) * inverse.ELEMAT(j, j);
  if (!(variances > 0)) return 0;
  return solution.esds[i] * solution.esds[j] * inverse.ELEMAT(i, j) / std::sqrt(variances);
}

}  // namespace

ShiftControl SHFESD(const LsqParameterTable::Variable& variable, const LsqSolution& solution,
                    const NormalMatrix& inverse) {
  ShiftControl result;
  result.code = variable.code;
  if (variable.basic != LsqParameterTable::kDependent) {
    result.shift = solution.shifts[variable.basic];
    result.esd = solution.esds[variable.basic];
    return result;
  }
  double variance = 0;
  for (const Term& a : variable.relation) {
    result.shift += a.coefficient * solution.shifts[a.basic];
    for (const Term& b : variable.relation) {
      variance += a.coefficient * b.coefficient * covariance(a.basic, b.basic, solution, inverse);
    }
  }
  result.esd = std::sqrt(std::max(variance, 0.0));
  return result;
}

std::vector<double> fudgedChanges(const LsqParameterTable& table, const FudgeFactors& fudges,
                                  std::span<const double> shifts, const LimitedValueOf& valueOf) {
  std::vector<double> changes(shifts.begin(), shifts.end());
  if (fudges.entries.empty()) return changes;
  for (int basic = 0; basic < countOf(changes); ++basic) {
    changes[basic] *= factorOf(basic, table, fudges);
  }

  std::vector<LimitedVariable> limited;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const Fudge fudge = fudges.of(variable.code);
    if (!fudge.lowest && !fudge.highest) continue;
    if (const std::optional<LimitedValue> start = valueOf(variable.code)) {
      limited.emplace_back(termsOf(variable), *start, fudge);
    }
  }
  // Limits of variables that share basic variables can undo each other's work, so go round them
  // until they agree.
  constexpr int kMostRounds = 20;
  for (int round = 0; round < kMostRounds; ++round) {
    bool changed = false;
    for (const LimitedVariable& variable : limited)
      changed = variable.keepWithin(changes) || changed;
    if (!changed) break;
  }
  // Where they cannot agree, the basic variables that they fight over stay where they are.
  for (bool stopped = true; stopped;) {
    stopped = false;
    for (const LimitedVariable& variable : limited) {
      if (variable.goesBeyond(changes)) stopped = variable.stop(changes) || stopped;
    }
  }
  return changes;
}

double changeOf(const LsqParameterTable::Variable& variable, std::span<const double> changes) {
  return changeOf(termsOf(variable), changes);
}

void ADJUST(Refinable& parameter, ShiftControl& shift) {
  shift.oldValue = parameter.value;
  parameter.value = static_cast<Real>(shift.oldValue + shift.change());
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
  const std::string average = "\n\n Average SHIFT/ESD for cycle " + field::roomyI(cycle, 3);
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
