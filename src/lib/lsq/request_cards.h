#pragma once

#include <optional>
#include <vector>

#include "lib/cards/card_store.h"
#include "lib/lsq/requests.h"
#include "lib/lsq/shifts.h"

namespace talvex {

/// One item of an L FIX, L VARY, L RELA or L FUDG card.
struct ParameterItem {
  enum class Form {
    kNamed,      ///< "SCAL", "O1 X", "BACK 3"
    kAll,        ///< "ALL BACK"
    kAllGroup,   ///< "ALL XYZ"
    kAtomGroup,  ///< "O1 XYZ"
    kOnly,       ///< "ONLY"
  };

  Form form = Form::kNamed;
  std::vector<ParameterCode> codes;  ///< one, but several for a group and none for ONLY
  int phase = 1;
  int source = 1;
  std::string text;  ///< as it stands on the card
};

/// Reads the next item; nothing at the end of the card, or after a counted input error. Qualifiers
/// in the item take the place of `qualifiers` for that item alone.
std::optional<ParameterItem> PARRD(CardReader& card, Qualifiers qualifiers,
                                   const LsqVocabulary& vocabulary, Listing& listing);

/// Reads the factor, or the limits GE and LE, that follow a parameter on an L FUDG card.
std::optional<Fudge> FUDGET(CardReader& card);

// In the next three, `qualifiers` holds the phase and source of an item that names none.

/// Reads the L FIX and L VARY cards.
void RDFV(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
          FixAndConstraintLists& requests, Listing& listing);

/// Reads the L RELA cards.
void RDRELA(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
            FixAndConstraintLists& requests, Listing& listing);

/// Reads and lists the L FUDG cards.
void FUDGIN(const CardSection& cards, const Qualifiers& qualifiers, const LsqVocabulary& vocabulary,
            FudgeFactors& fudges, Listing& listing);

}  // namespace talvex
