#pragma once

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "lib/lsq/requests.h"
#include "lib/numerics/real.h"

namespace talvex {

/// The parameters that are refined. The basic ones are independent and make the normal matrix; the
/// shift of each other one follows from theirs.
struct LsqParameterTable {
  static constexpr int kDependent = -1;

  struct Term {
    int basic = 0;
    double coefficient = 0;
  };
  struct Variable {
    ParameterCode code;
    int basic = kDependent;
    std::vector<Term> relation;  ///< of a dependent variable: the sum of coefficient times shift
  };

  std::vector<Variable> variables;
  std::vector<int> variableOfBasic;
  /// The terms of every relation in one list, each with its dependent variable, for RELATE.
  std::vector<std::pair<int, Term>> dependentTerms;

  int variableCount() const { return countOf(variables); }
  int basicCount() const { return countOf(variableOfBasic); }

  const ParameterCode& codeOfBasic(int basic) const {
    return variables[variableOfBasic[basic]].code;
  }

  /// The variables of one family of one phase (numbered from 1, as in a code).
  VariableRange variablesOf(int family, int phase) const;

  /// The same among the basic variables.
  VariableRange basicsOf(int family, int phase) const;
};

inline constexpr int kMaxVariables = 500;

/// True for a parameter that is refined when neither a request nor an ONLY decides it.
using DefaultRule = std::function<bool(const ParameterCode&)>;

/// Decides which of `parameters` are refined, and which of those follow others through the strict
/// constraints. They must come phase by phase and family by family; the variables keep that order.
LsqParameterTable VARMAK(std::span<const ParameterCode> parameters,
                         const FixAndConstraintLists& requests, const DefaultRule& refinedByDefault,
                         Listing& listing);

/// Names each variable that is refined only because an L RELA card ties it to one that an L VARY
/// card names, though an L FIX card fixes it or no card asks for it.
void listTiedVaries(const LsqParameterTable& table, const FixAndConstraintLists& requests,
                    const LsqVocabulary& vocabulary, Listing& listing);

/// Lists the basic variables, and how the others follow them.
void PRIVAR(const LsqParameterTable& table, const LsqVocabulary& vocabulary, Listing& listing);

/// Turns derivatives with respect to the variables into those with respect to the basic variables.
void RELATE(const LsqParameterTable& table, std::span<const double> byVariable,
            std::span<double> byBasic);

}  // namespace talvex
