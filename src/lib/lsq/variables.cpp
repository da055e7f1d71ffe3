/*
 * Decides which parameters vary and how they depend on one another. VARMAK picks the free
 * parameters from the requests, solves the strict constraints among them by elimination, and
 * builds a table in which a variable is either basic or a linear combination of basics. RELATE
 * later uses that table to fold derivatives by variable into derivatives by basic variable. The
 * order of ParameterCode matters throughout: it decides which of the tied parameters become
 * dependent and lets variablesOf and basicsOf describe their results as runs.
 */
#include "lib/lsq/variables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "lib/io/characters.h"

namespace talvex {
namespace {

/// Below this a constraint's coefficient counts as zero.
constexpr double kTolerance = 1e-6;
// Counts just the relations whose equation came from the user, not those from symmetry.
constexpr int kMaxRelationTerms = 200;

/// One strict constraint as an equation in the shifts of the parameters that are not fixed.
struct Equation {
  // The terms add up to 0. Once solveFor has run, the code solved for is no longer in the map and
  // has an implied coefficient of 1.
  std::map<ParameterCode, double> coefficients;
  Origin origin = Origin::kUser;

  bool involves(const ParameterCode& code) const {
    const auto term = coefficients.find(code);
    return term != coefficients.end() && std::abs(term->second) > kTolerance;
  }

  /// Scales the equation so that `code` has coefficient 1, and leaves only the other terms.
  void solveFor(const ParameterCode& code) {
    // The code must be present with a coefficient that is not negligible, which eliminate ensures
    // by asking `involves` first.
    const double pivot = coefficients.extract(code).mapped();
    for (auto& term : coefficients) term.second /= pivot;
  }

  /// Rids the equation of `code` by means of one that was solved for it.
  void substitute(const ParameterCode& code, const Equation& solved) {
    // The term is taken out even when it is negligible. With a + 3c = 0 solved for a, the equation
    // 2a + b = 0 turns into b - 6c = 0.
    const auto term = coefficients.extract(code);
    if (term.empty() || std::abs(term.mapped()) < kTolerance) return;
    for (const auto& [other, coefficient] : solved.coefficients) {
      coefficients[other] -= term.mapped() * coefficient;
    }
  }
};

std::vector<Equation> equationsAmong(std::vector<ParameterCode> free,
                                     const std::vector<StrictConstraint>& constraints) {
  std::sort(free.begin(), free.end());
  std::vector<Equation> equations;
  for (const StrictConstraint& constraint : constraints) {
    Equation equation{{}, constraint.origin};
    for (const ConstraintTerm& term : constraint.terms) {
      // A parameter that is not free has no shift, so its term drops out. If a - b = 0 and b is
      // fixed, a alone is left, and the elimination then finds that a cannot shift either.
      if (std::binary_search(free.begin(), free.end(), term.code)) {
        equation.coefficients[term.code] = term.coefficient;
      }
    }
    if (!equation.coefficients.empty()) equations.push_back(std::move(equation));
  }
  return equations;
}

/// Gauss-Jordan elimination, which makes the lowest codes the dependent ones. The shift of each is
/// minus the sum of the terms left in its equation; where none is left, the constraints fix it.
std::map<ParameterCode, Equation> eliminate(std::vector<Equation> unused) {
  std::set<ParameterCode> constrained;
  for (const Equation& equation : unused) {
    for (const auto& term : equation.coefficients) constrained.insert(term.first);
  }

  std::map<ParameterCode, Equation> solved;
  // The set yields the codes in rising order, so the lowest code in an equation is solved for
  // first and the higher ones tend to stay basic.
  for (const ParameterCode& code : constrained) {
    const auto found = std::find_if(unused.begin(), unused.end(), [&](const Equation& equation) {
      return equation.involves(code);
    });
    // No equation is left to determine this code, so it stays basic. Redundant constraints do no
    // harm: they lose their terms along the way and are not picked.
    if (found == unused.end()) continue;
    Equation pivot = std::move(*found);
    unused.erase(found);
    pivot.solveFor(code);
    for (Equation& equation : unused) equation.substitute(code, pivot);
    // Earlier solutions have to be updated too, so that they end up in basic codes alone. From a -
    // b = 0 and b - c = 0, a is first solved in terms of b; solving b then turns this into a = c,
    // and c stays basic.
    for (auto& earlier : solved) earlier.second.substitute(code, pivot);
    solved[code] = std::move(pivot);
  }
  for (auto& dependent : solved) {
    // Remnants of rounding must go, because an empty set of terms is how VARMAK recognises a
    // parameter that the constraints fix.
    std::erase_if(dependent.second.coefficients,
                  [](const auto& term) { return std::abs(term.second) <= kTolerance; });
  }
  return solved;
}

void fillRelations(LsqParameterTable& table, const std::map<ParameterCode, Equation>& dependents,
                   Listing& listing) {
  std::map<ParameterCode, int> basicOfCode;
  for (int basic = 0; basic < table.basicCount(); ++basic) {
    basicOfCode[table.codeOfBasic(basic)] = basic;
  }
  int userTerms = 0;
  for (int index = 0; index < table.variableCount(); ++index) {
    LsqParameterTable::Variable& variable = table.variables[index];
    if (variable.basic != LsqParameterTable::kDependent) continue;
    // The lookup cannot fail, since VARMAK marks a variable as dependent just when it has an entry
    // here.
    const Equation& equation = dependents.at(variable.code);
    for (const auto& [code, coefficient] : equation.coefficients) {
      // The sign turns because the equation sums to 0: a - 2b = 0 is stored as -2 for b and gives
      // a = 2b. The elimination has left basic codes alone, so `at` finds them.
      variable.relation.push_back({basicOfCode.at(code), -coefficient});
      table.dependentTerms.emplace_back(index, variable.relation.back());
    }
    if (equation.origin == Origin::kUser) userTerms += countOf(variable.relation);
  }
  ERRCHK::withinLimit(listing, userTerms, kMaxRelationTerms, Action::kStop,
                      "terms in relations between variables");
}

/// The run of the `count` codes, which come by phase and then by family, that have both.
template <class CodeOf>
VariableRange rangeOf(int family, int phase, int count, CodeOf codeOf) {
  // `first` counts the codes that come before, so it is also the insertion point when nothing
  // matches. For (phase, family) pairs (1,2), (1,2), (1,3), (2,1), family 3 of phase 1 gives first
  // 2 and count 1.
  VariableRange range;
  for (int i = 0; i < count; ++i) {
    const std::pair place(codeOf(i).phase, codeOf(i).family);
    if (place < std::pair(phase, family)) ++range.first;
    if (place == std::pair(phase, family)) ++range.count;
  }
  return range;
}

}  // namespace

VariableRange LsqParameterTable::variablesOf(int family, int phase) const {
  return rangeOf(family, phase, variableCount(), [&](int i) { return variables[i].code; });
}

VariableRange LsqParameterTable::basicsOf(int family, int phase) const {
  return rangeOf(family, phase, basicCount(), [&](int i) { return codeOfBasic(i); });
}

LsqParameterTable VARMAK(std::span<const ParameterCode> parameters,
                         const FixAndConstraintLists& requests, const DefaultRule& refinedByDefault,
                         Listing& listing) {
  std::vector<ParameterCode> free;
  for (const ParameterCode& code : parameters) {
    const std::optional<Wish> wish = requests.decision(code);
    // An explicit request wins over the default rule, which is asked just when there is none.
    if (wish ? *wish == Wish::kVary : refinedByDefault(code)) free.push_back(code);
  }
  const auto dependents = eliminate(equationsAmong(free, requests.constraints()));

  LsqParameterTable table;
  for (const ParameterCode& code : free) {
    const auto dependent = dependents.find(code);
    const bool isBasic = dependent == dependents.end();
    // A parameter held by the constraints gets no place in the table at all, neither basic nor
    // dependent.
    if (!isBasic && dependent->second.coefficients.empty()) continue;
    ERRCHK::roomForAnother(listing, table.variableCount(), kMaxVariables, Action::kStop,
                           "variables in LSQ");
    table.variables.push_back(
        {code, isBasic ? table.basicCount() : LsqParameterTable::kDependent, {}});
    // This must follow the push, as it records the index of the entry just added. For free a, b, c
    // with a tied to b, the basics b and c get the numbers 0 and 1, and this list holds 1 and 2.
    if (isBasic) table.variableOfBasic.push_back(table.variableCount() - 1);
  }
  // Relations have to wait until all basics are numbered, because a dependent variable comes
  // before the basics it refers to.
  fillRelations(table, dependents, listing);
  return table;
}

void listTiedVaries(const LsqParameterTable& table, const FixAndConstraintLists& requests,
                    const LsqVocabulary& vocabulary, Listing& listing) {
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const auto tie = requests.variedThroughTie(variable.code);
    if (!tie) continue;
    const auto nameOf = [&](const ParameterCode& code) {
      const ParameterName name = PARNAM(vocabulary, code);
      return std::string(withoutOuterBlanks(name.first)) + " " +
             std::string(withoutOuterBlanks(name.second));
    };
    const std::string name = nameOf(variable.code);
    ERRMES(listing, Message::kWarning, Action::kPrint,
           name + " is varied, because an L RELA card ties it to " + nameOf(tie->partner) +
               ", which is varied, though " +
               (tie->fixedOtherwise ? "an L FIX card fixes " : "no L VARY card names ") + name);
  }
}

void RELATE(const LsqParameterTable& table, std::span<const double> byVariable,
            std::span<double> byBasic) {
  const int basicCount = table.basicCount();
  // Equal counts mean that nothing is dependent, so both numberings agree and a copy is enough.
  if (basicCount == table.variableCount()) {
    std::copy_n(byVariable.begin(), basicCount, byBasic.begin());
    return;
  }
#pragma GCC unroll 8
  for (int i = 0; i < basicCount; ++i) byBasic[i] = byVariable[table.variableOfBasic[i]];
  // By the chain rule a basic variable also gets the derivatives of its dependents. If d = 2b,
  // with derivatives 3 by d and 5 by b, the result for b is 5 + 2 * 3 = 11. The loop above
  // assigns, so `byBasic` need not be cleared beforehand.
  for (const auto& [dependent, term] : table.dependentTerms) {
    byBasic[term.basic] += term.coefficient * byVariable[dependent];
  }
}

}  // namespace talvex
