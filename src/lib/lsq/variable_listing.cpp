/*
 * Prints the table of variables: first the basic ones, grouped by phase and packed several to a
 * line, then each dependent one as a sum of basics. PRIVAR drives both parts and stops early when
 * there is nothing to list. NameRows holds back an unfinished line, so it has to be ended before
 * other text is printed and once more at the end.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/lsq/variables.h"

namespace talvex {
namespace {

using Variable = LsqParameterTable::Variable;

/// Lists names seven to a line.
class NameRows {
 public:
  explicit NameRows(Listing& listing) : listing_(listing) {}

  /// Adds an entry, on a new line unless this one has `places` left.
  void add(const std::string& entry, int places = 1) {
    // `places` reserves room but the entry counts as one. With 6 entries on the line, one that
    // asks for 2 places starts a new line, so a reflection heading is not parted from its first
    // entry.
    if (count_ + places > kPerLine) endLine();
    line_ += entry + "  ";
    ++count_;
  }

  void endLine() {
    if (count_ > 0) listing_.line(line_);
    line_.clear();
    count_ = 0;
  }

 private:
  static constexpr int kPerLine = 7;

  Listing& listing_;
  std::string line_;
  int count_ = 0;
};

/// The last of the basic variables from `first` on that differ only by consecutive reflections.
int endOfReflectionRun(const LsqParameterTable& table, int first) {
  ParameterCode next = table.codeOfBasic(first);
  int last = first;
  // The whole code has to match, so a change of phase, family or genus ends the run as well as a
  // gap. Species 5, 6, 7, 9 from index 0 give 2.
  for (++next.species; last + 1 < table.basicCount() && table.codeOfBasic(last + 1) == next;
       ++next.species) {
    ++last;
  }
  return last;
}

void listBasics(const LsqParameterTable& table, const LsqVocabulary& vocabulary, Listing& listing) {
  listing.line("\n    " + field::I(table.basicCount(), 5) + " basic variable(s) :\n");
  NameRows rows(listing);
  // Starting from phase 1 leaves out the heading for that phase, so a listing of one phase has
  // none.
  ParameterCode previous{.phase = 1};
  for (int basic = 0; basic < table.basicCount(); ++basic) {
    const ParameterCode& code = table.codeOfBasic(basic);
    const ParameterName name = PARNAM(vocabulary, code);
    if (code.phase != previous.phase) {
      rows.endLine();
      listing.line("\n Phase" + field::I(code.phase, 3));
      previous = {};
    }
    if (code.family == family::kReflection) {
      if (code.family != previous.family || code.genus != previous.genus) {
        rows.add(field::X(5) + name.first, 2);
      }
      const int last = endOfReflectionRun(table, basic);
      // A lone reflection gets blanks where a run shows its dash and last name, which helps to
      // keep the columns in line.
      rows.add(name.second + (last > basic
                                  ? "-" + PARNAM(vocabulary, table.codeOfBasic(last)).second
                                  : field::X(5)));
      // The run is already listed, so the loop goes on after its last member.
      basic = last;
    } else {
      rows.add(name.joined());
    }
    previous = code;
  }
  rows.endLine();
}

void listRelation(const Variable& dependent, const LsqParameterTable& table,
                  const LsqVocabulary& vocabulary, Listing& listing) {
  constexpr int kMostTermsShown = 8;
  const auto nameOf = [&](const ParameterCode& code) {
    return PARNAM(vocabulary, code).joined() +
           (vocabulary.multiphase ? " *P" + field::I(code.phase, 1) : "");
  };
  const int termCount = countOf(dependent.relation);
  // A longer relation is reported, and its first eight terms are still printed below.
  if (termCount > kMostTermsShown) {
    listing.both("\n ERROR ** redundant variable " + PARNAM(vocabulary, dependent.code).joined() +
                 " related to > 8 basics - cannot yet print");
  }
  std::string line = " " + nameOf(dependent.code) + " = ";
  for (int t = 0; t < std::min(termCount, kMostTermsShown); ++t) {
    const LsqParameterTable::Term& term = dependent.relation[t];
    if (t > 0) line += " + ";
    // The coefficient is left out just for a single term with coefficient 1, which reads "a = b".
    // As soon as there are two terms, even a 1 is written out.
    if (termCount > 1 || std::abs(term.coefficient - 1) > 1e-5) {
      line += field::F(term.coefficient, 10, 3) + " times ";
    }
    line += nameOf(table.codeOfBasic(term.basic));
  }
  listing.line(line);
}

}  // namespace

void PRIVAR(const LsqParameterTable& table, const LsqVocabulary& vocabulary, Listing& listing) {
  if (table.basicCount() == 0) {
    MESS(listing, 1, "No variables");
    return;
  }
  listBasics(table, vocabulary, listing);

  // These pointers refer into the table, which stays unchanged while they are in use; sorting them
  // leaves the table's own order alone.
  std::vector<const Variable*> dependents;
  for (const Variable& variable : table.variables) {
    if (variable.basic == LsqParameterTable::kDependent) dependents.push_back(&variable);
  }
  if (dependents.empty()) return;
  std::sort(dependents.begin(), dependents.end(),
            [](const Variable* a, const Variable* b) { return a->code > b->code; });
  listing.line("\n " + field::I(countOf(dependents), 5) +
               " constraint(s) - relations between shifts in variables are :\n");
  for (const Variable* dependent : dependents) listRelation(*dependent, table, vocabulary, listing);
}

}  // namespace talvex
