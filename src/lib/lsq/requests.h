#pragma once

#include <vector>

#include "lib/crystal/relation_chains.h"
#include "lib/lsq/parameter_names.h"

namespace talvex {

/// Who asks. Only what the user's cards ask for counts against the limits.
enum class Origin {
  kUser,         ///< an L FIX, L VARY or L RELA card
  kSwitchedOff,  ///< a correction without a card; as strong as a user's request
  kSymmetry,     ///< stronger than any user's request
};

struct ConstraintTerm {
  ParameterCode code;
  double coefficient = 0;
};

/// The requests to fix and to vary parameters, and the strict constraints on their shifts.
class FixAndConstraintLists {
 public:
  /// The vocabulary names the parameters in messages.
  FixAndConstraintLists(const LsqVocabulary& vocabulary, Listing& listing);

  /// Asks for the parameters that `code` names to be fixed.
  void FIXKK(const ParameterCode& code, Origin origin);

  /// Demands that the sum of coefficient times shift is zero.
  void ADDCON(std::vector<ConstraintTerm> terms, Origin origin);

  /// The same, in place of any constraint on just these parameters.
  void REPCON(std::vector<ConstraintTerm> terms, Origin origin);

  /// Deletes every constraint whose terms all match `code`.
  void DELCON(const ParameterCode& code);

  /// Turns symmetry relations into fixes and constraints on consecutive species from `first` on.
  void FIXREL(const RelationChains& chains, const ParameterCode& first, Origin origin);
};

}  // namespace talvex
