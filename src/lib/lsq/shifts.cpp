#include "lib/lsq/shifts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/io/fields.h"
#include "lib/numerics/matrix.h"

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
  if (const std::optional<double> own = fudges.of(table.codeOfBasic(basic)).factor) return *own;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const bool follows = std::any_of(variable.relation.begin(), variable.relation.end(),
                                     [basic](const Term& term) { return term.basic == basic; });
    if (!follows) continue;
    if (const std::optional<double> factor = fudges.of(variable.code).factor) return *factor;
  }
  return 1;
}

/// One side of a variable's limits: normal . changes >= bound, in the units of the limit.
struct LimitSide {
  std::vector<double> normal;  ///< per basic variable
  double bound = 0;
  double tolerance = 0;
  int owner = 0;  ///< the limited variable, by its place in the list
};

/// The sides of the limits of one variable that starts at `start` and follows `terms`.
void addSides(const std::vector<Term>& terms, const LimitedValue& start, const Fudge& fudge,
              int owner, int basicCount, std::vector<LimitSide>& sides) {
  // Far below the precision of a stored value.
  constexpr double kRelativeTolerance = 1e-9;
  std::vector<double> normal(basicCount);
  for (const Term& term : terms) normal[term.basic] += start.unitsPerShift * term.coefficient;
  if (fudge.lowest) {
    sides.push_back({normal, *fudge.lowest - start.value,
                     kRelativeTolerance * std::max(1.0, std::abs(*fudge.lowest)), owner});
  }
  if (fudge.highest) {
    std::vector<double> minus = normal;
    for (double& each : minus) each = -each;
    sides.push_back({minus, start.value - *fudge.highest,
                     kRelativeTolerance * std::max(1.0, std::abs(*fudge.highest)), owner});
  }
}

/// The measure of distance among the changes of the basic variables: a symmetric matrix.
class Metric {
 public:
  /// The basic variables count alike.
  explicit Metric(int size) : size_(size) {}

  /// Their covariances, where every one with a variance takes part. One without (a basic
  /// variable that the matrix could not hold) counts as a unit of its own, apart from the others.
  Metric(int size, const CovarianceOf& covarianceOf) : size_(size), matrix_(size) {
    std::vector<bool> varies(size);
    for (int i = 0; i < size; ++i) varies[i] = covarianceOf(i, i) > 0;
    for (int i = 0; i < size; ++i) {
      matrix_[i].assign(size, 0);
      for (int j = 0; j < size; ++j) {
        if (varies[i] && varies[j]) matrix_[i][j] = covarianceOf(i, j);
      }
      if (!varies[i]) matrix_[i][i] = 1;
    }
  }

  /// The metric times `v`.
  std::vector<double> times(std::span<const double> v) const {
    if (matrix_.empty()) return {v.begin(), v.end()};
    std::vector<double> result(size_);
    for (int i = 0; i < size_; ++i) result[i] = dot(matrix_[i], v);
    return result;
  }

 private:
  int size_;
  std::vector<std::vector<double>> matrix_;  ///< empty for the identity
};

/// Solves the small symmetric system a r = b by elimination with partial pivoting; false when it
/// is singular.
bool solveSmall(std::vector<std::vector<double>> a, std::vector<double>& b) {
  const int n = countOf(b);
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::abs(a[i][k]) > std::abs(a[pivot][k])) pivot = i;
    }
    if (a[pivot][k] == 0) return false;
    std::swap(a[k], a[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = k + 1; i < n; ++i) {
      const double factor = a[i][k] / a[k][k];
      for (int j = k; j < n; ++j) a[i][j] -= factor * a[k][j];
      b[i] -= factor * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    for (int j = k + 1; j < n; ++j) b[k] -= a[k][j] * b[j];
    b[k] /= a[k][k];
  }
  return true;
}

/// The nearest point to `wanted` on the right side of every side that is not passed over, by the
/// dual active-set method of Goldfarb and Idnani (1983) for a distance: it starts from `wanted` and
/// takes in the sides that are not met one at a time, each time letting go of those that no longer
/// hold it back. Also the first side that cannot be met together with those taken in, if any.
struct NearestPoint {
  std::vector<double> point;
  std::optional<int> unmet;
};

NearestPoint nearestWithin(std::span<const double> wanted, const std::vector<LimitSide>& sides,
                           const std::vector<bool>& passedOver, const Metric& metric) {
  NearestPoint result{{wanted.begin(), wanted.end()}, std::nullopt};
  std::vector<double>& x = result.point;
  const auto slack = [&](int k) { return dot(sides[k].normal, x) - sides[k].bound; };
  std::vector<int> active;
  std::vector<std::vector<double>> metricActive;  ///< the metric times each active side's normal
  std::vector<double> multipliers;
  // The method ends after a finite number of steps; this bound only guards against a loop that
  // rounding could make.
  const int mostSteps = 50 * (countOf(sides) + 1) * (countOf(sides) + 1);
  for (int step = 0; step < mostSteps;) {
    int p = -1;
    double worst = -1;
    for (int k = 0; k < countOf(sides); ++k) {
      if (passedOver[sides[k].owner]) continue;
      const double shortBy = -slack(k) / sides[k].tolerance;
      if (shortBy > 1 && shortBy > worst) {
        p = k;
        worst = shortBy;
      }
    }
    if (p < 0) return result;
    const std::vector<double>& np = sides[p].normal;
    const std::vector<double> metricNp = metric.times(np);
    const double scale = dot(np, metricNp);
    double multiplier = 0;
    for (;; ++step) {
      if (step >= mostSteps) break;
      const int m = countOf(active);
      std::vector<std::vector<double>> gram(m, std::vector<double>(m));
      std::vector<double> r(m);
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) gram[i][j] = dot(sides[active[i]].normal, metricActive[j]);
        r[i] = dot(sides[active[i]].normal, metricNp);
      }
      if (m > 0 && !solveSmall(gram, r)) {
        // The sides taken in are independent, so only rounding can bring this about.
        result.unmet = p;
        return result;
      }
      // The way to move that keeps every side taken in just met, and its rate of meeting side p.
      std::vector<double> z = metricNp;
      for (int i = 0; i < m; ++i) {
        for (int b = 0; b < countOf(z); ++b) z[b] -= r[i] * metricActive[i][b];
      }
      const double rate = dot(z, np);
      constexpr double kNone = std::numeric_limits<double>::infinity();
      const double full = rate > 1e-12 * scale ? -slack(p) / rate : kNone;
      double partial = kNone;
      int released = -1;
      for (int i = 0; i < m; ++i) {
        if (r[i] > 1e-12 && multipliers[i] / r[i] < partial) {
          partial = multipliers[i] / r[i];
          released = i;
        }
      }
      if (full == kNone && partial == kNone) {
        result.unmet = p;
        return result;
      }
      const double t = std::min(full, partial);
      if (full != kNone) {
        for (int b = 0; b < countOf(x); ++b) x[b] += t * z[b];
      }
      for (int i = 0; i < m; ++i) multipliers[i] -= t * r[i];
      multiplier += t;
      if (full <= partial) {
        active.push_back(p);
        metricActive.push_back(metricNp);
        multipliers.push_back(multiplier);
        ++step;
        break;
      }
      active.erase(active.begin() + released);
      metricActive.erase(metricActive.begin() + released);
      multipliers.erase(multipliers.begin() + released);
    }
    if (step >= mostSteps) break;
  }
  // Rounding has kept it going round: what holds back the sides in hand is given up.
  for (int k = 0; k < countOf(sides); ++k) {
    if (!passedOver[sides[k].owner] && slack(k) < -sides[k].tolerance) {
      result.unmet = k;
      break;
    }
  }
  return result;
}

}  // namespace

double basicCovariance(int i, int j, const LsqSolution& solution, const NormalMatrix& inverse) {
  // From the correlations of the inverse matrix and the esds, which carry the cycle's esd factor.
  if (i == j) return square(solution.esds[i]);
  const double variances = inverse.ELEMAT(i, i) * inverse.ELEMAT(j, j);
  if (!(variances > 0)) return 0;
  return solution.esds[i] * solution.esds[j] * inverse.ELEMAT(i, j) / std::sqrt(variances);
}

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
      variance +=
          a.coefficient * b.coefficient * basicCovariance(a.basic, b.basic, solution, inverse);
    }
  }
  result.esd = std::sqrt(std::max(variance, 0.0));
  return result;
}

FudgedChanges fudgedChanges(const LsqParameterTable& table, const FudgeFactors& fudges,
                            std::span<const double> shifts, const LimitedValueOf& valueOf,
                            const CovarianceOf& covarianceOf) {
  FudgedChanges result{{shifts.begin(), shifts.end()}, {}};
  std::vector<double>& changes = result.changes;
  if (fudges.entries.empty()) return result;
  for (int basic = 0; basic < countOf(changes); ++basic) {
    changes[basic] *= factorOf(basic, table, fudges);
  }

  std::vector<ParameterCode> limited;
  std::vector<LimitSide> sides;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const Fudge fudge = fudges.of(variable.code);
    if (!fudge.lowest && !fudge.highest) continue;
    if (const std::optional<LimitedValue> start = valueOf(variable.code)) {
      addSides(termsOf(variable), *start, fudge, countOf(limited), countOf(changes), sides);
      limited.push_back(variable.code);
    }
  }
  if (sides.empty()) return result;
  const int size = countOf(changes);
  const Metric metric = covarianceOf ? Metric(size, covarianceOf) : Metric(size);
  std::vector<bool> passedOver(limited.size());
  NearestPoint nearest = nearestWithin(changes, sides, passedOver, metric);
  if (nearest.unmet) {
    // Some cannot hold together. Those of each variable in turn are kept if they can hold with
    // those kept before them, and let go if not.
    std::fill(passedOver.begin(), passedOver.end(), true);
    nearest = {changes, std::nullopt};
    for (int owner = 0; owner < countOf(limited); ++owner) {
      passedOver[owner] = false;
      NearestPoint tried = nearestWithin(changes, sides, passedOver, metric);
      if (tried.unmet) {
        passedOver[owner] = true;
        result.unheld.push_back(limited[owner]);
      } else {
        nearest = std::move(tried);
      }
    }
  }
  changes = std::move(nearest.point);
  return result;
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
