#pragma once

#include <string>
#include <string_view>

#include <map>
#include <optional>
#include <vector>

#include "lib/crystal/relation_chains.h"
#include "lib/lsq/parameter_names.h"

namespace talvex {

/// Who asks. Only what the user's cards ask for counts against the limits.
enum class Origin {
  kUser,         ///< an L FIX, L VARY or L RELA card
  kImplied,      ///< what such a card means for a tied parameter; as strong as the card
  kSwitchedOff,  ///< a correction without a card; as strong as a user's request
  kSymmetry,     ///< stronger than any user's request
};

enum class Wish { kFix, kVary };

struct ConstraintTerm {
  ParameterCode code;
  double coefficient = 0;
};

/// The sum over the terms of coefficient times shift is zero. The codes ascend, and the first
/// coefficient is 1.
struct StrictConstraint {
  std::vector<ConstraintTerm> terms;
  Origin origin = Origin::kUser;
  /// Symmetry implies it, whether or not a card gives it too.
  bool bySymmetry = false;
};

/// The requests to fix and to vary parameters, and the strict constraints on their shifts.
class FixAndConstraintLists {
 public:
  /// The vocabulary names the parameters in messages.
  FixAndConstraintLists(const LsqVocabulary& vocabulary, Listing& listing);

  /// Asks for the parameters that `code` names to be fixed or varied. This replaces an earlier
  /// request with the same code, unless that is stronger. A request of the symmetry may say why,
  /// for the message that a user's request ignored by it gives; by default it is the symmetry.
  void FIXVKK(const ParameterCode& code, Wish wish, Origin origin, std::string_view reason = {});

  /// The same by the fields of the code.
  void FIXVAR(Wish wish, int family, int genus, int species, int phase, int source, Origin origin) {
    FIXVKK({family, genus, species, phase, source}, wish, origin);
  }

  /// Asks for the parameters that `code` names to be fixed.
  void FIXKK(const ParameterCode& code, Origin origin, std::string_view reason = {}) {
    FIXVKK(code, Wish::kFix, origin, reason);
  }

  /// The same by the fields of the code.
  void FIXNAM(int family, int genus, int species, int phase, int source, Origin origin) {
    FIXVAR(Wish::kFix, family, genus, species, phase, source, origin);
  }

  /// Says what becomes of the parameters of a phase that no request names. The first call holds.
  void setPhaseDefault(int phase, Wish wish) { phaseDefaults_.emplace(phase, wish); }

  /// What the requests, or failing them the phase's default, ask for one parameter.
  std::optional<Wish> decision(const ParameterCode& parameter) const;

  /// Asks for `parameter` to be varied because an L RELA card of two terms ties it to `partner`,
  /// which a card asks to vary.
  void varyWith(const ParameterCode& parameter, const ParameterCode& partner);

  /// True when an L RELA card of two terms ties the two parameters, and symmetry does not.
  bool relatedByCard(const ParameterCode& a, const ParameterCode& b) const;

  /// Where `parameter` is varied only because it is tied to a parameter that a card varies: that
  /// parameter, and whether a request fixes `parameter` otherwise (rather than none naming it).
  struct TiedVary {
    ParameterCode partner;
    bool fixedOtherwise = false;
  };
  std::optional<TiedVary> variedThroughTie(const ParameterCode& parameter) const;

  /// Demands that the sum of coefficient times shift is zero.
  void ADDCON(std::vector<ConstraintTerm> terms, Origin origin);

  /// The same, in place of any constraint on just these parameters.
  void REPCON(std::vector<ConstraintTerm> terms, Origin origin);

  /// Deletes every constraint whose terms all match `code`.
  void DELCON(const ParameterCode& code);

  /// Deletes the constraints that symmetry put on the parameters from `first` to `last` alone.
  void withdrawSymmetry(const ParameterCode& first, const ParameterCode& last);

  /// Turns symmetry relations into fixes and constraints on consecutive species from `first` on.
  void FIXREL(const RelationChains& chains, const ParameterCode& first, Origin origin);

  const std::vector<StrictConstraint>& constraints() const { return constraints_; }

  /// The parameters that constraints of two terms tie to `parameter`, with all that symmetry ties
  /// to those: it cannot move unless they do.
  std::vector<ParameterCode> tiedTo(const ParameterCode& parameter) const;

 private:
  struct Request {
    ParameterCode code;
    Wish wish = Wish::kFix;
    bool strong = false;
    int stamp = 0;            ///< the higher, the more recent
    std::string reason = {};  ///< of a strong one, if not the symmetry
    bool implied = false;
    /// Of a request implied by an L RELA card, the parameter that the L VARY card names.
    std::optional<ParameterCode> partner;
    /// Of an implied request, what a card asked for this parameter before it, and when.
    std::optional<std::pair<Wish, int>> asked;
  };

  /// The request that decides for `parameter`, leaving out the implied ones unless asked.
  const Request* deciding(const ParameterCode& parameter, bool withImplied) const;

  /// Advances the clock that tells which of two requests is the later.
  int NTICK() { return ++clock_; }
  void append(StrictConstraint constraint);

  const LsqVocabulary& vocabulary_;
  Listing& listing_;

  std::vector<Request> requests_;
  std::map<ParameterCode, int> requestOfCode_;
  std::vector<int> wildcardRequests_;
  int userRequestCount_ = 0;
  int clock_ = 0;
  std::map<int, Wish> phaseDefaults_;

  std::vector<StrictConstraint> constraints_;
};

}  // namespace talvex
