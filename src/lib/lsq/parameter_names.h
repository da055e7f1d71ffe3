#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/io/listing.h"
#include "lib/lsq/parameter_code.h"

namespace talvex {

/// The two words that name a parameter in listings, each of four characters (but five for a
/// reflection number that needs them).
struct ParameterName {
  std::string first;
  std::string second;

  /// Both words, with a blank between them.
  std::string joined() const { return first + " " + second; }
};

/// A word of the L cards and the parameters that it stands for.
struct LsqWord {
  std::string word;
  ParameterCode code;           ///< a phase or source here is the only one that knows the word
  std::vector<int> group = {};  ///< of a word such as XYZ, the species that it stands for
};

/// The names that a phase's own cards bring in.
struct PhaseNames {
  std::vector<std::string> atoms;
  /// The scattering-factor labels, each standing for the SCAT of its first atom.
  std::vector<LsqWord> factors;
};

/// The names of the reserved family 5, in which each entry owns a run of species.
struct ParameterNameTables {
  struct Entry {
    std::string atom;
    std::vector<std::string> words;  ///< one for each of its species
  };
  std::vector<Entry> entries;
};

/// Which parameters the run has, and the words for them.
struct LsqVocabulary {
  std::vector<ParameterCode> parameters;  ///< all that can be refined, in the variables' order
  NPACK packing{{family::kSource, 350, 60000, 9, 8}};  ///< the range of each field of a code
  std::vector<LsqWord> words;
  std::vector<PhaseNames> phases;
  ParameterNameTables reserved;
  bool multiphase = false;  ///< listings tell the phases apart

  /// Does `code` name at least one of the parameters?
  bool has(const ParameterCode& code) const;
};

/// The words for the cell, the atoms and their moments.
std::vector<LsqWord> structureWords();

/// Registers words. No phase and source may know more than 200.
void VOCAB(LsqVocabulary& vocabulary, const std::vector<LsqWord>& words, Listing& listing);

/// The first word that this phase and source know for just this family, genus and species.
std::optional<std::string> PRIWRD(const LsqVocabulary& vocabulary, const ParameterCode& code);

/// The name of a parameter.
ParameterName PARNAM(const LsqVocabulary& vocabulary, const ParameterCode& code);

/// The name with its source and phase, for messages: "SIGM U    *S1 *P2".
std::string fullName(const LsqVocabulary& vocabulary, const ParameterCode& code);

/// Between a species of family 5 (from 1) and its place in the tables (from 0).
namespace MF5ADD {
struct Place {
  int entry = 0;
  int word = 0;
};
Place place(const ParameterNameTables& tables, int species);
int species(const ParameterNameTables& tables, Place place);
}  // namespace MF5ADD

/// What a word of a card stands for in one phase and source: a registered word, a species number,
/// an atom or a scattering-factor label, tried in that order.
std::optional<LsqWord> TBLFND(const LsqVocabulary& vocabulary, std::string_view word, int phase,
                              int source);

/// The atom or scattering-factor label of that name in a phase.
std::optional<LsqWord> findAtomOrFactor(const LsqVocabulary& vocabulary, std::string_view word,
                                        int phase);

}  // namespace talvex
