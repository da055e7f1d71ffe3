/*
 * Translates between the words a user writes and parameter codes, in both directions. VOCAB
 * gathers words, such as those of structureWords, into the vocabulary. From a code, PARNAM finds a
 * printable name, mostly through PRIWRD; from a word, TBLFND finds a code, falling back on the
 * atoms and factors of a phase. Codes use 0 as a wildcard, and how strictly it is compared
 * differs: phase and source match loosely, while PRIWRD wants family, genus and species exact.
 */
#include "lib/lsq/parameter_names.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "lib/cards/card_reader.h"
#include "lib/io/fields.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

constexpr int kMaxWords = 200;

bool knownIn(const LsqWord& word, int phase, int source) {
  // The three zeros leave family, genus and species out of the comparison. A word whose own phase
  // or source is 0 is known in all of them.
  return KSAME(word.code, {0, 0, 0, phase, source});
}

std::string leftJustified(const std::string& word) {
  // The width grows with the word, so short words line up and a long one gets its full length.
  return field::A(word, std::max(kWordLength, countOf(word)));
}

[[noreturn]] void stopWithoutName(const ParameterCode& code) {
  stopRun("PARNAM CANNOT FIND NAME - M,N,IFAM,IGEN,ISPC =" + field::I(code.phase, 6) +
          field::I(code.source, 6) + field::I(code.family, 6) + field::I(code.genus, 6) +
          field::I(code.species, 6));
}

const PhaseNames* namesOf(const LsqVocabulary& vocabulary, int phase) {
  // Phase 0, meaning any, is looked up as the first phase. A phase beyond the last gives null,
  // which callers must test.
  const int index = std::max(phase, 1) - 1;
  return index < countOf(vocabulary.phases) ? &vocabulary.phases[index] : nullptr;
}

ParameterName atomParameterName(const LsqVocabulary& vocabulary, const ParameterCode& code) {
  const PhaseNames* names = namesOf(vocabulary, code.phase);
  std::string atom = "ALL";
  // Genus 0 stands for every atom. An atom number without a name stops the run, whereas an unknown
  // species is merely printed as XXXX.
  if (code.genus > 0) {
    if (names == nullptr || code.genus > countOf(names->atoms)) stopWithoutName(code);
    atom = names->atoms[code.genus - 1];
  }
  // The words for atom species are stored with genus 0, and PRIWRD compares the genus exactly, so
  // the atom's number must not be passed on.
  const auto species = PRIWRD(vocabulary, {family::kAtom, 0, code.species});
  return {leftJustified(atom), leftJustified(species.value_or("XXXX"))};
}

/// A genus word followed by the coefficient's own word or, failing that, by its number.
ParameterName coefficientName(const LsqVocabulary& vocabulary, const ParameterCode& code) {
  // Species 0 selects the word for the genus as a whole, as opposed to one of its coefficients.
  const auto genus = PRIWRD(vocabulary, {code.family, code.genus, 0, code.phase, code.source});
  if (!genus) stopWithoutName(code);
  return {field::rightJustified(*genus, kWordLength),
          leftJustified(PRIWRD(vocabulary, code).value_or(std::to_string(code.species)))};
}

/// The number that a word starts with; 0 if none. One too large for an int stays too large.
int leadingNumber(std::string_view word) {
  int number = 0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), number);
  // On overflow from_chars leaves the number at 0, which would look like a word without a number.
  if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<int>::max();
  return number;
}

}  // namespace

bool LsqVocabulary::has(const ParameterCode& code) const {
  // Wildcards work on both sides: a code with only the family set asks whether any parameter of
  // that family exists.
  return std::any_of(parameters.begin(), parameters.end(),
                     [&](const ParameterCode& parameter) { return KSAME(parameter, code); });
}

std::vector<LsqWord> structureWords() {
  using namespace family;
  // An entry with a list stands for several species at once, and its own species stays 0. Phase
  // and source are left 0, so these words hold everywhere.
  std::vector<LsqWord> words = {
      {"FAM1", {kPhase}},
      {"FAM2", {kAtom}},
      {"TFAC", {kPhase, 1, kTemperatureFactor}},
      {"CELL", {kPhase, 1}, {2, 3, 4, 5, 6, 7}},
      {"XYZ", {kAtom}, {1, 2, 3}},
      {"BIJ", {kAtom}, {4, 5, 6, 7, 8, 9}},
      {"XYZT", {kAtom}, {1, 2, 3, kIsotropicB}},
      {"XYZB", {kAtom}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"XYZS", {kAtom}, {1, 2, 3, kOccupancy}},
      {"PSIS", {kAtom}, {13, 14, 15, 16}},
      {"ANGS", {kAtom}, {17, 18, 19, 20}},
      {"MUS", {kAtom}, {21, 22}},
      {"MPAR", {kAtom}, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
  };
  // Numbers the names consecutively from the species in `code`, which is a copy, so their order is
  // what ties them to the enums. From kFirstCoordinate = 1, B11 becomes 4, SCAT 10 and ITF 12;
  // inserting a name would shift all those after it.
  const auto addSpecies = [&](ParameterCode code, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      words.push_back({name, code});
      ++code.species;
    }
  };
  addSpecies({kPhase, 1, kFirstCellProduct}, {"A*", "B*", "C*", "D*", "E*", "F*"});
  addSpecies({kPhase, 1, kFirstPropagation}, {"KX", "KY", "KZ"});
  addSpecies({kAtom, 0, kFirstCoordinate},
             {"X", "Y", "Z", "B11", "B22", "B33", "B23", "B13", "B12", "SCAT", "SITE", "ITF"});
  addSpecies({kAtom, 0, kFirstSublatticePhase},
             {"PSI1", "PSI2", "PSI3", "PSI4", "THET", "PHI", "THE1", "PHI1", "MU", "MU1"});
  return words;
}

void VOCAB(LsqVocabulary& vocabulary, const std::vector<LsqWord>& words, Listing& listing) {
  if (words.empty()) return;
  vocabulary.words.insert(vocabulary.words.end(), words.begin(), words.end());
  // The last word speaks for the whole call, so the words passed together should belong to one
  // phase and source. The limit then applies to the words known there, including the general ones,
  // and not to the vocabulary's total.
  const ParameterCode& owner = words.back().code;
  const auto known =
      std::count_if(vocabulary.words.begin(), vocabulary.words.end(),
                    [&](const LsqWord& word) { return knownIn(word, owner.phase, owner.source); });
  ERRCHK::withinLimit(listing, static_cast<int>(known), kMaxWords, Action::kStop,
                      "words specifying LSQ problem");
}

std::optional<std::string> PRIWRD(const LsqVocabulary& vocabulary, const ParameterCode& code) {
  for (const LsqWord& word : vocabulary.words) {
    // Here 0 matches only 0, so that a request for one coefficient does not return the word of its
    // genus. Group words are skipped because they name no single parameter, and the first match
    // wins.
    if (word.code.family == code.family && word.code.genus == code.genus &&
        word.code.species == code.species && word.group.empty() &&
        knownIn(word, code.phase, code.source)) {
      return word.word;
    }
  }
  return std::nullopt;
}

ParameterName PARNAM(const LsqVocabulary& vocabulary, const ParameterCode& code) {
  if (code.family < family::kPhase || code.family > family::kSource) {
    throw RunStopped(" ERROR ** PARNAM asked for name in family " + field::I(code.family, 5));
  }
  if (code.family == family::kAtom) return atomParameterName(vocabulary, code);
  if (code.family == family::kReserved) {
    // A species of this family is a running number through the words of all entries, which place
    // splits into entry and word.
    const MF5ADD::Place place = MF5ADD::place(vocabulary.reserved, code.species);
    const ParameterNameTables::Entry& entry = vocabulary.reserved.entries[place.entry];
    return {leftJustified(entry.atom), leftJustified(entry.words[place.word])};
  }
  // These genera need no word of their own, so the first half of the name is blank. Without a word
  // for the species there is nothing to print, and the run stops.
  if (code.genus == 1 && (code.family == family::kPhase || code.family == family::kSource)) {
    const std::optional<std::string> word = PRIWRD(vocabulary, code);
    if (!word) stopWithoutName(code);
    return {field::X(kWordLength), leftJustified(*word)};
  }
  return coefficientName(vocabulary, code);
}

std::string fullName(const LsqVocabulary& vocabulary, const ParameterCode& code) {
  return PARNAM(vocabulary, code).joined() + " *S" + field::I(code.source, 1) + " *P" +
         field::I(code.phase, 1);
}

MF5ADD::Place MF5ADD::place(const ParameterNameTables& tables, int species) {
  // With entries of 3 and 2 words, species 4 starts as word 3, passes the first entry and ends as
  // word 0 of entry 1. A species below 1 or beyond the last word falls through to the throw.
  int word = species - 1;
  for (int entry = 0; word >= 0 && entry < countOf(tables.entries); ++entry) {
    const int count = countOf(tables.entries[entry].words);
    if (word < count) return {entry, word};
    word -= count;
  }
  throw RunStopped("ERROR ** IN MF5ADD");
}

int MF5ADD::species(const ParameterNameTables& tables, Place place) {
  // The inverse of place: entry 1, word 0 after an entry of 3 words gives 3 + 0 + 1 = 4.
  int before = 0;
  for (int entry = 0; entry < place.entry; ++entry) before += countOf(tables.entries[entry].words);
  return before + place.word + 1;
}

std::optional<LsqWord> TBLFND(const LsqVocabulary& vocabulary, std::string_view word, int phase,
                              int source) {
  // Only the first kWordLength characters count in the search, but the number below is read from
  // the whole word.
  const std::string_view key = word.substr(0, kWordLength);
  for (const LsqWord& known : vocabulary.words) {
    if (known.word == key && knownIn(known, phase, source)) return known;
  }
  // The order decides between meanings: a vocabulary word comes before a number, and a number
  // before an atom, so a word such as 12A yields species 12 without a look at the atoms. All other
  // fields stay 0, for the caller to narrow down.
  if (const int number = leadingNumber(word); number > 0) {
    return LsqWord{std::string(word), {.species = number}};
  }
  return findAtomOrFactor(vocabulary, word, phase);
}

std::optional<LsqWord> findAtomOrFactor(const LsqVocabulary& vocabulary, std::string_view word,
                                        int phase) {
  const PhaseNames* names = namesOf(vocabulary, phase);
  if (names == nullptr) return std::nullopt;
  const std::string_view key = word.substr(0, kWordLength);
  for (int atom = 0; atom < countOf(names->atoms); ++atom) {
    // Atoms are tried before factors, so an atom hides a factor of the same name. The genus counts
    // from 1, and species and phase are left open.
    if (names->atoms[atom] == key) return LsqWord{names->atoms[atom], {family::kAtom, atom + 1}};
  }
  for (const LsqWord& factor : names->factors) {
    if (factor.word == key) return factor;
  }
  return std::nullopt;
}

}  // namespace talvex
