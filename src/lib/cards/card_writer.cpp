/*
 * Turns a head and a row of fields into card text that ends by column 80 and whose numbers can be
 * read again by `CardReader`. The building calls append fields in the order of the call; `card`
 * and `cards` only read that list, so they may be called again after more fields are added. A real
 * number is tested as it is added and gets a wider form if its usual one fails. Its value and esd
 * stay beside its text, because `fitted` may have to write it again with fewer characters once the
 * whole card is known.
 */
#include "lib/cards/card_writer.h"

#include <algorithm>
#include <cmath>

#include "lib/cards/card_reader.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// A few units in the last place of a `Real`, so that a value keeps the digits it was given with.
constexpr double kStoredPrecision = 3e-7;
// Where the search in `digitsNeeded` ends: nine digits are returned without a test of whether they
// read back.
constexpr int kMostDigits = 9;
/// Fixed point takes at most this many decimals; a smaller number takes exponent form.
constexpr int kMostDecimalsWritten = 8;

/// Would `text` be read as `value`, to a tenth of its esd? A value is never rounded to nothing.
bool readsBack(const std::string& text, double value, double esd) {
  const Item<double> read = CardReader(text, 1, countOf(text)).RDREAL();
  if (!read.ok()) return false;
  // This comes before the esd is looked at: .00001 written as 0.000 is refused even if its esd is
  // 1.
  if (read.value == 0) return static_cast<Real>(value) == 0;
  // An esd that is not finite counts as none. For 1.2345 with an esd of 0.02 the text may be off
  // by 0.002, so 1.23 fails and 1.234 passes.
  const double allowed = std::isfinite(esd) ? 0.1 * esd : 0;
  return std::abs(read.value - value) <= std::max(allowed, kStoredPrecision * std::abs(value));
}

/// `value` rounded to `digits`, less the zeros at their end.
field::Decimal roundedTo(double value, int digits) {
  // The value is 0.DIGITS times ten to `exponent`, so dropping zeros at the end leaves the
  // exponent as it is. One digit must stay, or a zero would become an empty text.
  field::Decimal number = field::significantDigits(value, digits);
  while (number.digits.size() > 1 && number.digits.back() == '0') number.digits.pop_back();
  return number;
}

/// In the form 1.25E-7.
std::string scientific(double value, int digits) {
  // The point moves from before the first digit to behind it, hence the exponent less one: digits
  // 125 with exponent -6 give 1.25E-7.
  field::Decimal number = roundedTo(value, digits);
  if (number.digits.size() > 1) number.digits.insert(1, ".");
  return (number.negative ? "-" : "") + number.digits + "E" + std::to_string(number.exponent - 1);
}

/// The shorter of the forms .000125 and 125E-6.
std::string compact(double value, int digits) {
  if (value == 0) return "0";
  const field::Decimal number = roundedTo(value, digits);
  // Digits 125 with exponent -3 have 6 decimals: .000125 is longer than 125E-6, so the exponent
  // form wins. Digits 12 with exponent 4 have -2: 1200 is as long as 12E2, and a tie goes to the
  // plain form.
  const int decimals = countOf(number.digits) - number.exponent;
  std::string text = number.digits + "E" + std::to_string(-decimals);
  if (decimals <= kMostDecimalsWritten) {
    std::string plain = number.digits;
    if (number.exponent < 0) plain.insert(0, -number.exponent, '0');
    if (decimals < 0) plain.append(-decimals, '0');
    if (decimals > 0) plain.insert(plain.size() - decimals, ".");
    if (plain.size() <= text.size()) text = plain;
  }
  return number.negative ? "-" + text : text;
}

int digitsNeeded(double value, double esd) {
  int digits = 1;
  while (digits < kMostDigits && !readsBack(compact(value, digits), value, esd)) ++digits;
  return digits;
}

// Right-justifies in `width`, but with one blank at least, so that a number that fills its field
// still stands clear of what is before it.
std::string clearIn(const std::string& number, int width) {
  return field::X(std::max(1, width - countOf(number))) + number;
}

/// The field of a number that its usual one fails: more decimals, or else exponent form.
std::string widened(double value, int width, int decimals, double esd) {
  constexpr int kWidestFixed = 16;
  // The `min` gives a caller that asks for more than 8 decimals one try at 8. With 3 decimals
  // asked and no esd, 0.00123 fails as 0.001 and 0.0012 and is taken as 0.00123.
  for (int d = std::min(decimals, kMostDecimalsWritten); d <= kMostDecimalsWritten; ++d) {
    const std::string text(withoutOuterBlanks(field::F(value, kWidestFixed, d)));
    if (readsBack(text, value, esd)) return clearIn(text, width);
  }
  return clearIn(scientific(value, digitsNeeded(value, esd)), width);
}

bool fitsCard(std::string_view text) { return LENGT(text) <= kCardWidth; }

}  // namespace

CardWriter::CardWriter(std::string_view head) : head_(head) {}

CardWriter& CardWriter::text(std::string_view text) {
  if (!text.empty()) fields_.push_back({Field::Kind::kText, std::string(text)});
  return *this;
}

CardWriter& CardWriter::integer(int value, int width) {
  fields_.push_back({Field::Kind::kInteger, field::roomyI(value, width)});
  return *this;
}

CardWriter& CardWriter::fixed(double value, int width, int decimals, double esd) {
  // This must come before the formatting, as no field of digits could read back as an infinite
  // value.
  requireStorable(value);
  std::string text = field::F(value, width, decimals);
  if (!readsBack(text, value, esd)) text = widened(value, width, decimals, esd);
  fields_.push_back({Field::Kind::kReal, text, value, esd});
  return *this;
}

CardWriter& CardWriter::general(double value, int width, int digits, double esd) {
  requireStorable(value);
  std::string text = field::G(value, width, digits);
  // `digits` counts significant digits, not decimals, so the search for a wider field starts from
  // one decimal.
  if (!readsBack(text, value, esd)) text = widened(value, width, 1, esd);
  fields_.push_back({Field::Kind::kReal, text, value, esd});
  return *this;
}

void CardWriter::requireStorable(double value) const {
  if (fitsReal(value)) return;
  stopRun("a number for the new card \"" + closedUp(head_) + "\" is not finite");
}

// A blank is put in only where a number would touch its neighbour; two texts, or the head and a
// text, join directly. "L BACK" and "12.5" give "L BACK 12.5", while a head that ends in a blank
// gets no second one.
std::string CardWriter::joined(std::string_view head, std::span<const Field> fields) {
  std::string card(head);
  bool afterNumber = false;
  for (const Field& next : fields) {
    const bool isNumber = next.kind != Field::Kind::kText;
    const bool touching = !card.empty() && !card.ends_with(' ') && !next.text.starts_with(' ');
    if (touching && (isNumber || afterNumber)) card += ' ';
    card += next.text;
    afterNumber = isNumber;
  }
  card.resize(LENGT(card));
  return card;
}

// Tries the fields as they are, then with the blanks closed up, and only then writes the real
// numbers shorter. Texts and integers are never changed, and a card that still does not fit stops
// the run.
std::string CardWriter::fitted(std::string_view head, std::span<const Field> fields) {
  std::string card = joined(head, fields);
  if (!fitsCard(card)) card = closedUp(card);
  if (fitsCard(card)) return card;

  std::vector<Field> shortened(fields.begin(), fields.end());
  std::vector<int> digits;
  for (const Field& each : fields) {
    // Zero marks a field that must keep its text; a real number has at least one digit.
    digits.push_back(each.kind == Field::Kind::kReal ? digitsNeeded(each.value, each.esd) : 0);
  }
  while (true) {
    for (int i = 0; i < countOf(fields); ++i) {
      if (digits[i] > 0) shortened[i].text = compact(fields[i].value, digits[i]);
    }
    card = closedUp(joined(head, shortened));
    if (fitsCard(card)) return card;
    // The last resort: the number with the most digits loses least by giving one up.
    const auto most = std::max_element(digits.begin(), digits.end());
    // `end` means that there are no fields at all. Otherwise digits {3, 3, 0} become {2, 3, 0},
    // then {2, 2, 0}, as the first of equals gives way, until no real number has more than one.
    if (most == digits.end() || *most <= 1) {
      stopRun("the new card \"" + closedUp(head) + "\" does not fit in 80 columns");
    }
    --*most;
  }
}

std::string CardWriter::card() const { return fitted(head_, fields_); }

// Fills each card with as many groups of numbers as fit before it starts the next. Without fields
// the result is one card that holds only the head.
std::vector<std::string> CardWriter::cards(std::string_view continuation, int together) const {
  std::vector<int> breaks;  // the fields before which a new card may start
  int reals = 0;
  for (int i = 0; i + 1 < countOf(fields_); ++i) {
    // The count goes up for real numbers only, and `max` keeps a `together` of 0 from dividing by
    // zero. Five reals in pairs give the breaks 2, 4 and 5, the last being the end of the list.
    if (fields_[i].kind == Field::Kind::kReal && ++reals % std::max(together, 1) == 0) {
      breaks.push_back(i + 1);
    }
  }
  breaks.push_back(countOf(fields_));

  std::vector<std::string> result;
  std::string_view head = head_;
  int first = 0;
  const auto upTo = [&](int end) { return std::span(fields_).subspan(first, end - first); };
  for (int i = 0; i < countOf(breaks); ++i) {
    // Looks one break ahead: while the longer card would still fit, nothing is written. The last
    // break has none after it, so the remaining fields are written there.
    if (i + 1 < countOf(breaks) && fitsCard(joined(head, upTo(breaks[i + 1])))) continue;
    result.push_back(fitted(head, upTo(breaks[i])));
    head = continuation;
    first = breaks[i];
  }
  return result;
}

}  // namespace talvex
