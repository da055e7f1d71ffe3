/*
 * Lists, source by source, the scattering factors whose labels at least one atom uses. listFactors
 * takes every label through usersOf, which gives the names of its atoms in lines ready to print. A
 * label without users is passed over before the check that its factor was given, so just the
 * needed ones can count as missing. A given factor goes to listFactor, which words the heading by
 * form and leaves a table to listTable.
 */
#include "lib/crystal/factor_listing.h"

#include <algorithm>

#include "lib/io/fields.h"

namespace talvex {
namespace {

using Form = ScatteringFactor::Form;

void listTable(const ScatteringFactor& factor, Listing& listing) {
  constexpr int kPairsPerLine = 5;
  listing.line(field::X(11) + "Table is:");
  const int count = countOf(factor.abscissae);
  for (int first = 0; first < count; first += kPairsPerLine) {
    std::string text = " ";
    for (int i = first; i < std::min(first + kPairsPerLine, count); ++i) {
      text += field::F(factor.abscissae[i], 10, 2);
      // The two lists may differ in length, so an S without an F is printed alone and values is
      // not read past its end. With 7 abscissae and 6 values the second line ends in a lone S, and
      // the warning below follows.
      if (i < countOf(factor.values)) text += field::F(factor.values[i], 10, 4);
    }
    listing.line(text);
  }
  if (count > countOf(factor.values)) {
    listing.both(" WARNING ** an odd number of numbers was read as the table of S and F");
  }
}

void listFactor(const std::string& label, const ScatteringFactor& factor, Listing& listing) {
  const std::string head = "\n " + field::A(label, 4) + field::I(static_cast<int>(factor.form), 5);
  const std::string multiplier = field::F(factor.multiplier.value, 10, 4);
  if (factor.form == Form::kLength) {
    listing.line(head + "  Neutron nuclear scattering factor value" + multiplier);
  } else if (factor.form == Form::kTable) {
    listing.line(head + "  Form factors given in table with" +
                 field::I(countOf(factor.abscissae), 5) + " entries multiplied by" + multiplier);
    listTable(factor, listing);
  } else {
    // Every remaining form lands here; kSeriesTimesSSquared differs just by the closing remark.
    listing.line(head + " Series expansion form factor with" + field::I(countOf(factor.values), 4) +
                 " terms multiplied by" + multiplier);
    listing.line(field::X(11) + "Coefficients are:");
    listing.line(field::X(11) + field::eachF(factor.values, 10, 4));
    if (factor.form == Form::kSeriesTimesSSquared) {
      MESS(listing, 0, "          Factor is finally multiplied by s squared");
    }
  }
  if (factor.hasAnomalous) {
    listing.line(
        " " + field::A(label, 4) + " also has anomalous scattering factor - coefficients:" +
        field::F(factor.anomalous.real(), 10, 4) + field::F(factor.anomalous.imag(), 10, 4));
  }
}

/// The names of the atoms that use a label, in lines; none when no atom does.
std::vector<std::string> usersOf(const std::vector<Atom>& atoms, int label) {
  constexpr int kFullLine = 54;
  std::vector<std::string> lines;
  for (const Atom& atom : atoms) {
    if (atom.factor != label) continue;
    // The length is tested before the name goes in, so a line of 54 characters still takes one
    // more name and ends up longer, while one of 55 makes the name start a new line.
    if (lines.empty() || countOf(lines.back()) > kFullLine) lines.emplace_back();
    lines.back() += atom.name + " ";
  }
  return lines;
}

}  // namespace

void listFactors(const Crystal& crystal, Listing& listing) {
  const FormFactorTables& factors = crystal.factors;
  // With a single source there are no headings for sources, and the error text names none.
  const bool severalSources = factors.bySource.size() > 1;
  MESS(listing, 1, "Scattering factors read for given atomic positions:");
  MESS(listing, 0, "Name  Type          Description");
  for (int source = 0; source < countOf(factors.bySource); ++source) {
    const std::string which = severalSources ? " for source " + std::to_string(source + 1) : "";
    if (severalSources) MESS(listing, 1, "Factors" + which + ":");
    for (int label = 0; label < countOf(factors.labels); ++label) {
      const std::vector<std::string> users = usersOf(crystal.atoms, label);
      if (users.empty()) continue;
      if (!factors.isGiven(source, label)) {
        ERRCH2(listing, factors.labels[label], Action::kCount, "factor",
               "needed but not read" + which);
        continue;
      }
      listFactor(factors.labels[label], factors.bySource[source][label], listing);
      for (const std::string& names : users) listing.line(field::X(12) + "applies to " + names);
    }
  }
}

}  // namespace talvex
