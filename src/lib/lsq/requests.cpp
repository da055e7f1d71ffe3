/*
 * Keeps the fix and vary requests and the strict constraints, and works out from them what holds
 * for a parameter. FIXVKK stores one request for each code, with a stamp and a mark if it comes
 * from symmetry; deciding weighs a parameter's own request against the wildcard ones, and decision
 * falls back on the phase's default. ADDCON and REPCON bring terms into a normal form first, so
 * equal constraints can be found and merged. Requests are replaced in place and not removed here,
 * so the indices held in requestOfCode_ and wildcardRequests_ stay valid.
 */
#include "lib/lsq/requests.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "lib/numerics/real.h"

namespace talvex {
namespace {

constexpr int kMaxRequests = 400;
constexpr int kMaxConstraints = 200;
constexpr int kMaxConstraintTerms = 500;

/// Brings terms into the one form in which equal constraints look alike.
void normalise(std::vector<ConstraintTerm>& terms) {
  // Zero terms have to go first, or the division below could be by zero.
  std::erase_if(terms, [](const ConstraintTerm& term) { return term.coefficient == 0; });
  if (terms.empty()) return;
  std::stable_sort(terms.begin(), terms.end(),
                   [](const auto& a, const auto& b) { return a.code < b.code; });
  const double leading = terms.front().coefficient;
  // The first code gets coefficient 1, so neither scale nor sign matters: 2 and -4 become 1 and
  // -2, and so do -1 and 2.
  for (ConstraintTerm& term : terms) term.coefficient /= leading;
}

bool sameParameter(const ConstraintTerm& a, const ConstraintTerm& b) { return a.code == b.code; }

bool sameTerm(const ConstraintTerm& a, const ConstraintTerm& b) {
  // The tolerance lets a rounded ratio match: 0.33333 equals 1/3 here, while 0.333 does not.
  return a.code == b.code && std::abs(a.coefficient - b.coefficient) <= 1e-5;
}

// Expects normalised terms. Lists of different length are never alike, and the pointer returned
// holds only until constraints_ changes.
template <class Alike>
StrictConstraint* findConstraint(std::vector<StrictConstraint>& constraints,
                                 const std::vector<ConstraintTerm>& terms, Alike alike) {
  for (StrictConstraint& stored : constraints) {
    if (std::equal(terms.begin(), terms.end(), stored.terms.begin(), stored.terms.end(), alike)) {
      return &stored;
    }
  }
  return nullptr;
}

}  // namespace

FixAndConstraintLists::FixAndConstraintLists(const LsqVocabulary& vocabulary, Listing& listing)
    : vocabulary_(vocabulary), listing_(listing) {}

// A new code is stored. A known one is replaced, unless a symmetry request stands there and the
// new one is not from symmetry; then the new one is only reported as ignored. Only a user's
// request for a code not stored yet counts towards the limit.
void FixAndConstraintLists::FIXVKK(const ParameterCode& code, Wish wish, Origin origin,
                                   std::string_view reason) {
  Request request;
  request.code = code;
  request.wish = wish;
  request.strong = origin == Origin::kSymmetry;
  request.stamp = NTICK();
  request.reason = std::string(reason);
  request.implied = origin == Origin::kImplied;
  const auto stored = requestOfCode_.find(code);
  if (stored == requestOfCode_.end()) {
    if (origin == Origin::kUser) {
      ERRCHK::roomForAnother(listing_, userRequestCount_++, kMaxRequests, Action::kStop,
                             "fix or vary requests");
    }
    if (!KWHOLE(code)) wildcardRequests_.push_back(countOf(requests_));
    requestOfCode_[code] = countOf(requests_);
    requests_.push_back(request);
  } else if (request.strong || !requests_[stored->second].strong) {
    Request& replaced = requests_[stored->second];
    // Copied because the assignment below overwrites the whole request, its `asked` and `partner`
    // included.
    const Request before = replaced;
    replaced = request;
    if (request.implied && !before.implied) {
      // A card that asked for the same stays the reason for it; one that asked otherwise is
      // remembered.
      if (before.wish == wish) {
        replaced.implied = false;
      } else {
        replaced.asked = std::pair(before.wish, before.stamp);
      }
    } else if (request.implied) {
      // A second implied request must not lose the card behind the first: after a card's fix with
      // stamp 5, implied requests at 8 and 9 both keep "fix, 5".
      replaced.asked = before.asked;
    }
  } else {
    const ParameterName name = PARNAM(vocabulary_, code);
    const std::string& reason = requests_[stored->second].reason;
    MESS(listing_, 0,
         std::string("Ignored request to ") + (wish == Wish::kFix ? "fix " : "vary") +
             " parameter " + name.first + name.second + " - " +
             (reason.empty() ? "fixed by symmetry" : reason));
  }
}

// Symmetry beats any stamp, and among equals the later stamp wins: a symmetry request with stamp 2
// outranks a card with stamp 9. Without `withImplied` the result is what would hold if no tie had
// spread a wish. The pointer is into requests_ and lasts until that grows.
const FixAndConstraintLists::Request* FixAndConstraintLists::deciding(
    const ParameterCode& parameter, bool withImplied) const {
  const Request* best = nullptr;
  const auto consider = [&](const Request& request) {
    if (request.implied && !withImplied) return;
    if (best == nullptr ||
        std::pair(request.strong, request.stamp) > std::pair(best->strong, best->stamp)) {
      best = &request;
    }
  };
  if (const auto own = requestOfCode_.find(parameter); own != requestOfCode_.end()) {
    consider(requests_[own->second]);
  }
  for (const int index : wildcardRequests_) {
    if (KSAME(requests_[index].code, parameter)) consider(requests_[index]);
  }
  return best;
}

std::optional<Wish> FixAndConstraintLists::decision(const ParameterCode& parameter) const {
  if (const Request* best = deciding(parameter, true)) return best->wish;
  const auto byDefault = phaseDefaults_.find(parameter.phase);
  if (byDefault != phaseDefaults_.end()) return byDefault->second;
  return std::nullopt;
}

// If a symmetry request stood in the way, or a card had already asked to vary the parameter, the
// stored request is not marked as implied, and no partner is noted.
void FixAndConstraintLists::varyWith(const ParameterCode& parameter, const ParameterCode& partner) {
  FIXVKK(parameter, Wish::kVary, Origin::kImplied);
  Request& stored = requests_[requestOfCode_.at(parameter)];
  if (stored.implied) stored.partner = partner;
}

// Answers only if the tie is what makes the parameter vary. It works out the wish that would hold
// without implied requests, and returns nothing if that is to vary anyway; the flag in the result
// says whether a request to fix was overridden.
std::optional<FixAndConstraintLists::TiedVary> FixAndConstraintLists::variedThroughTie(
    const ParameterCode& parameter) const {
  const Request* best = deciding(parameter, true);
  if (best == nullptr || !best->partner || best->wish != Wish::kVary) return std::nullopt;
  const Request* otherwise = deciding(parameter, false);
  std::optional<Wish> wish;
  if (otherwise != nullptr) wish = otherwise->wish;
  // The implied request took the place of the card's own, so that card competes again through
  // `asked`. A card's fix with stamp 5 beats a wildcard vary with stamp 3, but loses to one with
  // stamp 7.
  if (best->asked &&
      (otherwise == nullptr || (!otherwise->strong && best->asked->second > otherwise->stamp))) {
    wish = best->asked->first;
  }
  if (wish) {
    if (*wish == Wish::kVary) return std::nullopt;
    return TiedVary{*best->partner, true};
  }
  const auto byDefault = phaseDefaults_.find(parameter.phase);
  if (byDefault != phaseDefaults_.end() && byDefault->second == Wish::kVary) return std::nullopt;
  return TiedVary{*best->partner, false};
}

bool FixAndConstraintLists::relatedByCard(const ParameterCode& a, const ParameterCode& b) const {
  return std::ranges::any_of(constraints_, [&](const StrictConstraint& constraint) {
    if (constraint.origin != Origin::kUser || constraint.bySymmetry) return false;
    if (countOf(constraint.terms) != 2) return false;
    const ParameterCode& first = constraint.terms[0].code;
    const ParameterCode& second = constraint.terms[1].code;
    return (first == a && second == b) || (first == b && second == a);
  });
}

// A constraint already stored is not added again, but its origin may change. Symmetry only sets a
// flag on it, and the stored coefficients stay as they are.
void FixAndConstraintLists::ADDCON(std::vector<ConstraintTerm> terms, Origin origin) {
  normalise(terms);
  StrictConstraint* stored = findConstraint(constraints_, terms, sameTerm);
  if (stored == nullptr) {
    append({std::move(terms), origin, origin == Origin::kSymmetry});
  } else if (origin == Origin::kSymmetry) {
    stored->bySymmetry = true;
  } else if (origin == Origin::kUser) {
    // The user's own constraint stays, even if the symmetry that also implied it is withdrawn.
    stored->origin = origin;
  }
}

// Matches on the parameters alone, so a new ratio between the same parameters takes the place of
// the old one, where ADDCON would store a second constraint.
void FixAndConstraintLists::REPCON(std::vector<ConstraintTerm> terms, Origin origin) {
  normalise(terms);
  if (StrictConstraint* stored = findConstraint(constraints_, terms, sameParameter)) {
    *stored = {std::move(terms), origin, origin == Origin::kSymmetry};
  } else {
    append({std::move(terms), origin, origin == Origin::kSymmetry});
  }
}

void FixAndConstraintLists::append(StrictConstraint constraint) {
  // Keeps every stored constraint non-empty; an empty one would pass the all_of tests in DELCON
  // and withdrawSymmetry.
  if (constraint.terms.empty()) return;
  if (constraint.origin == Origin::kUser) {
    int count = 0;
    // Starts with the new constraint's own terms, whereas `count` leaves the new constraint out,
    // as the two checks below expect.
    int termCount = countOf(constraint.terms);
    for (const StrictConstraint& stored : constraints_) {
      if (stored.origin != Origin::kUser) continue;
      ++count;
      termCount += countOf(stored.terms);
    }
    ERRCHK::roomForAnother(listing_, count, kMaxConstraints, Action::kStop, "LSQ constraints");
    ERRCHK::withinLimit(listing_, termCount, kMaxConstraintTerms, Action::kStop,
                        "parameters in strict constraints");
  }
  constraints_.push_back(std::move(constraint));
}

// A constraint goes only if all its terms match, so one that also ties in a parameter outside
// `code` stays.
void FixAndConstraintLists::DELCON(const ParameterCode& code) {
  std::erase_if(constraints_, [&](const StrictConstraint& constraint) {
    return std::all_of(constraint.terms.begin(), constraint.terms.end(),
                       [&](const ConstraintTerm& term) { return KSAME(term.code, code); });
  });
}

void FixAndConstraintLists::withdrawSymmetry(const ParameterCode& first,
                                             const ParameterCode& last) {
  const auto inRange = [&](const ConstraintTerm& term) {
    return term.code.phase == first.phase && first <= term.code && term.code <= last;
  };
  std::erase_if(constraints_, [&](const StrictConstraint& constraint) {
    return constraint.origin == Origin::kSymmetry && std::ranges::all_of(constraint.terms, inRange);
  });
}

// Member i of the chains is the parameter i species after `first`. The links of tied members form
// a ring, and the walk ends only on coming back to its start. A ring of three gives two
// constraints, each between the first member and one other; with ratios 1 and 2 the terms get 1
// and -2.
void FixAndConstraintLists::FIXREL(const RelationChains& chains, const ParameterCode& first,
                                   Origin origin) {
  const auto codeOf = [&](int member) {
    ParameterCode code = first;
    code.species += member;
    return code;
  };
  std::vector<bool> done(chains.link.size());
  for (int i = 0; i < countOf(chains.link); ++i) {
    if (chains.isFixed(i)) FIXKK(codeOf(i), origin);
    if (!chains.isTied(i) || done[i]) continue;
    for (int m = chains.link[i]; m != i; m = chains.link[m]) {
      ADDCON({{codeOf(i), chains.ratio[i]}, {codeOf(m), -chains.ratio[m]}}, origin);
      done[m] = true;
    }
  }
}

// Searches outwards through two-term constraints. From the parameter itself any origin will do,
// but further steps follow symmetry only, so a chain of the user's relations is not followed past
// its first link. `seen` stops rings from running forever.
std::vector<ParameterCode> FixAndConstraintLists::tiedTo(const ParameterCode& parameter) const {
  std::vector<ParameterCode> tied{parameter};
  std::set<ParameterCode> seen{parameter};
  // The list grows while it is being walked, so the size is read anew each time and entries are
  // reached by index.
  for (int next = 0; next < countOf(tied); ++next) {
    for (const StrictConstraint& constraint : constraints_) {
      if (countOf(constraint.terms) != 2) continue;
      if (next > 0 && constraint.origin != Origin::kSymmetry) continue;
      for (const int side : {0, 1}) {
        const ParameterCode& other = constraint.terms[1 - side].code;
        if (constraint.terms[side].code == tied[next] && seen.insert(other).second) {
          tied.push_back(other);
        }
      }
    }
  }
  // The parameter itself was only the starting point.
  tied.erase(tied.begin());
  return tied;
}

}  // namespace talvex
