/*
 * Takes words and numbers off one line of text, from left to right. The readers share column_:
 * they skip blanks, look at characters through peek and move the column past what they took, so
 * the order of calls decides what is read. An Item pairs the value with a code that tells whether
 * it was read, was absent or was stopped by something. RDNUMS repeats RDREAL to fill a list, and
 * hands over to readSeries when the code is that of the letter S.
 */
#include "lib/cards/card_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

constexpr int kRead = Item<int>::kRead;
constexpr int kNothing = Item<int>::kNothing;

/// Decimals beyond these cannot change a `Real`, and are passed over.
constexpr int kMostDecimalsKept = 17;
constexpr std::array<double, kMostDecimalsKept + 1> kPowersOfTen{
    1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

/// The code for a character that stands where a digit was expected.
int obstacleCode(char c) {
  if (LETTER(c) != 0) return LETTER(c);
  return NSYMBL(c) != 0 ? -NSYMBL(c) : kStrayCharacter;
}

// RDINTG gives no value below -2147483647, so -power cannot overflow. Dividing avoids a rounded
// negative power: 5E-1 is 5 / 10.
double timesPowerOfTen(double value, int power) {
  return power < 0 ? value / std::pow(10.0, -power) : value * std::pow(10.0, power);
}

NumberList::Fault reportUnreadable(const CardReader& reader, Listing& listing) {
  ERRIN2(listing, reader.column(), Action::kCount, "cannot interpret card at point",
         "expecting real number or \"STEP\"", reader.text());
  return NumberList::Fault::kUnreadable;
}

NumberList::Fault reportTooMany(const CardReader& reader, int most, Listing& listing) {
  ERRIN2(listing, most, Action::kCount, "more than", "numbers read by RDNUMS", reader.text());
  return NumberList::Fault::kTooMany;
}

}  // namespace

/// A real number as far as its exponent.
struct CardReader::Mantissa {
  double value = 0;
  bool started = false;
  bool hasDigits = false;  ///< in front of a slash, or on either side of a point
  int fault = kRead;
};

inline char CardReader::peek(int ahead) const {
  const int column = column_ + ahead;
  return column >= 1 && column <= lastColumn_ && column <= countOf(text_) ? text_[column - 1] : ' ';
}

inline void CardReader::skipBlanks() {
  const int last = std::min(lastColumn_, countOf(text_));
  int column = std::max(column_, 1);
  while (column <= last && text_[column - 1] == ' ') ++column;
  // With only blanks left, the column goes past lastColumn_ and not just past the text, so that
  // atEnd holds: a text of 10 characters with a last column of 80 leaves it at 81.
  column_ = column > last ? std::max(column, lastColumn_ + 1) : column;
}

inline int CardReader::endNumber() {
  const char next = peek();
  if (next != ' ' && next != ',') return obstacleCode(next);
  if (!atEnd()) ++column_;
  return kRead;
}

Item<std::string> CardReader::token(int length) {
  skipBlanks();
  if (atEnd()) return {};
  Item<std::string> word{{}, kRead};
  // The whole word is passed though only `length` characters are kept, so the next read does not
  // start inside it.
  for (; peek() != ' '; ++column_) {
    if (countOf(word.value) < length) word.value += peek();
  }
  if (!atEnd()) ++column_;
  return word;
}

Item<std::string> CardReader::RDWORD(int length) {
  skipBlanks();
  const char first = peek();
  if (LETTER(first) != 0) return token(length);
  if (NSYMBL(first) != 0) return {{}, -NSYMBL(first)};
  // Code 0 would mean that a word was read, so the digit 0 needs a code of its own.
  if (isDigit(first)) return {{}, first == '0' ? kStrayCharacter : NDIGIT(first)};
  return {};
}

Item<std::string> CardReader::RDWORD(Qualifiers& qualifiers, Listing& listing) {
  readQualifiers(qualifiers, listing);
  return RDWORD();
}

void CardReader::readQualifiers(Qualifiers& qualifiers, Listing& listing) {
  while (true) {
    const int start = column_;
    skipBlanks();
    const bool ofPhase = LETTER(peek(1)) == LETTER('P');
    if (peek() != '*' || (!ofPhase && LETTER(peek(1)) != LETTER('S'))) {
      column_ = start;
      return;
    }
    column_ += 2;
    const int number = RDINTG().value;  // a word or another qualifier may follow without a blank
    const int count = ofPhase ? qualifiers.phaseCount : qualifiers.sourceCount;
    // Cards count from 1 and the fields from 0. Without a digit RDINTG gives 0, which fails here.
    if (number >= 1 && number <= count) {
      (ofPhase ? qualifiers.phase : qualifiers.source) = number - 1;
    } else {
      ERRIN2(listing, count, Action::kCount,
             ofPhase ? "*P must be followed by a phase number from 1 to"
                     : "*S must be followed by a source number from 1 to",
             "", text_);
    }
  }
}

Item<int> CardReader::RDINTG() {
  constexpr long long kLargest = std::numeric_limits<int>::max();
  for (skipBlanks(); peek() == '+'; skipBlanks()) ++column_;
  const bool negative = peek() == '-';
  if (negative) ++column_;
  // A minus without a digit is no number, not 0.
  if (negative && !isDigit(peek()) && (peek() == ' ' || peek() == ',')) {
    --column_;
    return {0, -NSYMBL('-')};
  }
  const bool started = negative || isDigit(peek());
  long long magnitude = 0;
  for (; isDigit(peek()); ++column_) {
    // Stops at 2147483648, one above the largest int, so that a long row of digits cannot overflow
    // and is still seen as too large.
    magnitude = std::min(10 * magnitude + NCHINT(peek()), kLargest + 1);
  }
  const int code = endNumber();
  if (magnitude > kLargest) return {0, kNumberTooLarge};
  // The value goes back even when a bad character ends it: in "*P2*S1" readQualifiers needs the 2,
  // although the code reports the star.
  return {static_cast<int>(negative ? -magnitude : magnitude),
          code == kRead && !started ? kNothing : code};
}

inline CardReader::Mantissa CardReader::readMantissa() {
  Mantissa mantissa;
  const bool negative = peek() == '-';
  mantissa.started = negative || peek() == '+' || isDigit(peek());
  if (negative || peek() == '+') ++column_;
  for (char c = peek(); isDigit(c); ++column_, c = peek()) {
    mantissa.value = 10 * mantissa.value + NCHINT(c);
    mantissa.hasDigits = true;
  }

  if (const char mark = peek(); mark == '.' || mark == '/') {
    ++column_;
    // The digits after the point make one integer, so that one division rounds the number.
    double below = 0;
    int digits = 0;
    for (char c = peek(); isDigit(c); ++column_, c = peek()) {
      if (++digits <= kMostDecimalsKept) below = 10 * below + NCHINT(c);
    }
    if (mark == '.') {
      // 12.25 gives (12 * 100 + 25) / 100. Digits past the 17th are counted but not added, so the
      // scale stops at 1e17 too.
      const double scale = kPowersOfTen[std::min(digits, kMostDecimalsKept)];
      mantissa.value = (mantissa.value * scale + below) / scale;
      mantissa.started = mantissa.started || digits > 0;
      mantissa.hasDigits = mantissa.hasDigits || digits > 0;
    } else if (digits > kMostDenominatorDigits) {
      mantissa.fault = kTooManyDecimals;
    } else if (below == 0) {
      mantissa.fault = kNoDenominator;
    } else {
      mantissa.value /= below;
    }
  }
  // The sign comes last because decimals are added to the magnitude: negating first would turn
  // -1.5 into (-10 + 5) / 10 = -0.5.
  if (negative) mantissa.value = -mantissa.value;
  return mantissa;
}

Item<double> CardReader::RDREAL() {
  skipBlanks();
  const int start = column_;
  const char first = peek();
  const Mantissa mantissa = readMantissa();
  double value = mantissa.value;
  const char next = peek();
  int code = kRead;
  if (next == 'E' || next == 'e') {
    ++column_;
    const bool hasSign = peek() == '+' || peek() == '-';
    // RDINTG skips blanks, and would read "2E 5" as 200000, so the digit is looked for here first.
    if (mantissa.started && !isDigit(peek(hasSign ? 1 : 0))) {
      code = kNoExponent;
    } else {
      const Item<int> power = RDINTG();
      if (power.ok()) value = timesPowerOfTen(value, power.value);
      code = power.code;
    }
  } else {
    code = endNumber();
  }
  if ((code == kRead || code == kNothing) && mantissa.fault != kRead) code = mantissa.fault;
  // A comma with nothing before it is a field of 0, so "1,,2" gives 1, 0 and 2; RDINTG calls such
  // a field absent.
  if (code == kRead && !mantissa.started && next != ',') code = kNothing;
  // A sign, a point or a slash without a digit is no number, not 0 and not a blank field.
  const bool beganNumber = first == '-' || first == '+' || first == '.' || first == '/';
  if ((code == kRead || code == kNothing) && beganNumber && !mantissa.hasDigits) {
    column_ = start;
    return {0, obstacleCode(first)};
  }

  if (!fitsReal(value)) return {0, kNumberTooLarge};
  // A value that becomes zero as a Real, and -0 too, comes back as plain 0.
  return {static_cast<Real>(value) == 0 ? 0 : value, code};
}

NumberList CardReader::RDNUMS(int most, Listing& listing) {
  NumberList list;
  while (list.ok()) {
    skipBlanks();
    const int start = column_;
    // Asked before RDREAL moves the column, to tell the end of the card from an item that merely
    // reads as nothing.
    const bool blanksLeft = onlyBlanksLeft();
    const Item<double> number = RDREAL();
    if (number.absent() && !blanksLeft) {
      // An exponent letter without a number before it, as in "150 E5 7": no number, and not the
      // end of the list either.
      column_ = start;
      list.fault = reportUnreadable(*this, listing);
      break;
    }
    if (number.absent()) break;
    if (number.code == LETTER('S')) {
      list.fault = readSeries(most, list.values, listing);
    } else if (number.faulty()) {
      list.fault = reportUnreadable(*this, listing);
    } else if (countOf(list.values) >= most) {
      // The limit is tested once a further number has been read, so exactly `most` numbers are no
      // fault.
      list.fault = reportTooMany(*this, most, listing);
    } else {
      list.values.push_back(number.value);
    }
  }
  return list;
}

NumberList::Fault CardReader::readSeries(int most, std::vector<double>& values, Listing& listing) {
  constexpr double kEndTolerance = 0.0001;
  for (const char letter : std::string_view("STEP")) {
    if (peek() != letter) return reportUnreadable(*this, listing);
    ++column_;
  }
  std::array<double, 3> given{};
  for (double& value : given) {
    const Item<double> number = RDREAL();
    if (!number.ok()) return reportUnreadable(*this, listing);
    value = number.value;
  }
  auto& [first, last, step] = given;
  // A negative step swaps the ends, so that the points rise: "STEP 10 0 -2" gives 0, 2, 4, 6, 8
  // and 10.
  if (step <= 0) {
    step = -step;
    std::swap(first, last);
  }
  if (TESTOV(last, step)) {
    listing.countedError(" ERROR ** zero step length from" + field::eachF(given, 10, 4));
    return NumberList::Fault::kZeroStep;
  }
  // The tolerance keeps an end that rounding would lose: from 0 to 0.3 by 0.1 the plain quotient
  // falls just under 3, while 0.3001 / 0.1 truncates to 3 and gives 4 points.
  const double count = std::trunc((last - first + kEndTolerance) / step) + 1;
  if (count <= 0) {
    listing.countedError(" ERROR ** step" + field::eachF(given, 10, 4) +
                         " gives -ve number of points");
    return NumberList::Fault::kNoPoints;
  }
  // The count is still a double here, so a huge one is refused without overflowing an int, and no
  // part of such a series is kept.
  if (countOf(values) + count > most) return reportTooMany(*this, most, listing);
  // Each point is worked out from `first`, so that rounding errors do not add up.
  for (int k = 0; k < count; ++k) values.push_back(first + k * step);
  return NumberList::Fault::kNone;
}

bool CardReader::onlyBlanksLeft() const {
  const int last = std::min(lastColumn_, countOf(text_));
  for (int column = std::max(column_, 1); column <= last; ++column) {
    if (text_[column - 1] != ' ') return false;
  }
  return true;
}

std::string CardReader::passed() const {
  return std::string(text_.substr(0, LENG(text_, column_ - 1)));
}

}  // namespace talvex
