/*
 * Turns the L PKFN cards of a source into tolerances and coefficients, lists them, and writes the
 * table's values back as cards. `read` takes one card at a time, and the card's word decides where
 * its numbers go. A word that names a parameter of the shape gives an index that serves the table
 * too, because `read` keeps both lists the same length. `check` belongs after the last card, and
 * `newCard` needs a table already sized for the same shape.
 */
#include "pf/peak_cards.h"

#include <optional>

#include "lib/cards/card_writer.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex::PFALL {
namespace {

std::optional<int> findParameter(const ShapeDeclaration& shape, const std::string& word) {
  for (int i = 0; i < countOf(shape.parameters); ++i) {
    if (shape.parameters[i].word == word) return i;
  }
  return std::nullopt;
}

void reportUnreadable(const std::string& word, const CardReader& values, Listing& listing) {
  ERRCH2(listing, word, Action::kCount, "cannot read a number on L PKFN", "card", values.text());
}

/// No peak shape uses the two tolerances of a TOLR card, so they are only listed.
void listTolerances(CardReader values, Listing& listing) {
  for (int number = 1; number <= 2; ++number) {
    const Item<double> tolerance = values.RDREAL();
    if (tolerance.faulty()) return reportUnreadable("TOLR", values, listing);
    if (tolerance.absent() && number == 2) return;
    listing.line();
    // A tolerance of 1.5 is listed as full widths and one of 0.01 as a share of the peak height;
    // exactly 1 still counts as a share.
    listing.line(" Tolerance" + field::I(number, 2) +
                 (tolerance.value > 1
                      ? ": " + field::F(tolerance.value, 6, 1) + " full widths at half maximum"
                      : ": to" + field::F(tolerance.value, 6, 3) + " of peak height"));
  }
}

// An unreadable number leaves `NFFT` as the caller had it.
void readTransformCount(CardReader values, int& NFFT, Listing& listing) {
  const Item<int> count = values.RDINTG();
  if (count.faulty()) return reportUnreadable("NFFT", values, listing);
  NFFT = count.value;
  listing.line();
  listing.line(" Number of fast Fourier transforms =" + field::I(NFFT, 2));
}

// The first number is the tolerance and the rest are coefficients. An unreadable tolerance gives a
// parameter without coefficients, which `check` then reports as well if the shape expects some.
PeakFunctionTable::Parameter readParameter(const std::string& word, CardReader values,
                                           Listing& listing) {
  PeakFunctionTable::Parameter parameter;
  const Item<double> tolerance = values.RDREAL();
  if (tolerance.faulty()) {
    reportUnreadable(word, values, listing);
    return parameter;
  }
  parameter.tolerance = static_cast<Real>(tolerance.value);
  for (const double value : values.RDNUMS(kMaxPeakCoefficients, listing).values) {
    parameter.coefficients.push_back({static_cast<Real>(value)});
  }
  return parameter;
}

void listParameter(const std::string& word, int source,
                   const PeakFunctionTable::Parameter& parameter, Listing& listing) {
  constexpr int kPerLine = 6;
  const int count = countOf(parameter.coefficients);
  const std::string head = "Src " + field::I(source + 1, 3) + " : " + field::A(word, kWordLength) +
                           " - toler." + field::F(parameter.tolerance, 10, 4) + field::I(count, 3) +
                           " pars.:";
  listing.line();
  std::string line = head;
  for (int j = 0; j < count; ++j) {
    // With eight coefficients, six go on the first line and two on the second, indented by the
    // width of the head.
    if (j == kPerLine) {
      listing.line(line);
      line = field::X(countOf(head));
    }
    line += field::F(parameter.coefficients[j].value, 10, 4);
  }
  listing.line(line);
}

}  // namespace

void read(const std::string& word, CardReader values, const ShapeDeclaration& shape, int source,
          PeakFunctionTable& table, int& NFFT, Listing& listing) {
  // Sizing comes before the word is looked at, so even a TYPE card gives every parameter an entry.
  // For later cards of the same shape it changes nothing, and what earlier cards stored stays.
  table.parameters.resize(shape.parameters.size());
  if (word == "TYPE") return;
  if (word == "TOLR") return listTolerances(values, listing);
  if (word == "NFFT") return readTransformCount(values, NFFT, listing);
  const std::optional<int> index = findParameter(shape, word);
  if (!index) {
    return ERRCH2(listing, word, Action::kCount, "word", "after PKFN not recognised",
                  values.text());
  }
  // The whole entry is replaced, so the later of two cards with the same word counts.
  table.parameters[*index] = readParameter(word, values, listing);
  listParameter(word, source, table.parameters[*index], listing);
}

void check(const ShapeDeclaration& shape, const PeakFunctionTable& table, Listing& listing) {
  for (int i = 0; i < countOf(shape.parameters); ++i) {
    // A table that no card has sized counts as zero coefficients for each parameter, instead of
    // being read past its end.
    const int given = i < countOf(table.parameters) ? countOf(table.parameters[i].coefficients) : 0;
    if (given == shape.parameters[i].coefficientCount) continue;
    ERRCH2(listing, shape.parameters[i].word, Action::kCount, "For PKFN card ",
           " incorrect number of parameters");
  }
}

std::string newCard(const std::string& word, CardReader values, const ShapeDeclaration& shape,
                    const PeakFunctionTable& table) {
  const std::optional<int> index = findParameter(shape, word);
  if (!index) {
    const std::string_view old = values.text();
    return std::string(withoutTrailingBlanks(old));
  }
  constexpr int kWideField = 16;
  constexpr int kWideDigits = 6;
  const PeakFunctionTable::Parameter& parameter = table.parameters[*index];
  CardWriter card(values.passed());
  if (shape.wideTolerance) {
    card.general(parameter.tolerance, kWideField, kWideDigits);
  } else {
    // Four decimals turn a tolerance of 0.00004 into 0.0000, so a shape with such small tolerances
    // needs the wide field.
    card.fixed(parameter.tolerance, 10, 4);
  }
  for (const Refinable& coefficient : parameter.coefficients) {
    card.general(coefficient, kWideField, kWideDigits);
  }
  return card.card();
}

}  // namespace talvex::PFALL
