#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/io/listing.h"

namespace talvex {

inline constexpr int kCardWidth = 80;
inline constexpr int kWordLength = 4;

/// What a reader found. Any code but the two named tells what stood in the way: 1 to 26 a letter
/// (for RDWORD, 1 to 9 a digit), -1 to -21 a symbol, -100 and below a malformed item.
template <class Value>
struct Item {
  static constexpr int kRead = 0;
  static constexpr int kNothing = 100;

  Value value{};
  int code = kNothing;

  bool ok() const { return code == kRead; }
  bool absent() const { return code == kNothing; }
  bool faulty() const { return !ok() && !absent(); }
};

// The codes of malformed items.
inline constexpr int kStrayCharacter = -100;  ///< for RDWORD, the digit 0
inline constexpr int kNoDenominator = -101;
inline constexpr int kTooManyDecimals = -102;
inline constexpr int kNumberTooLarge = -103;
inline constexpr int kNoExponent = -104;  ///< an exponent letter without the digits of a power

/// A denominator has at most this many digits.
inline constexpr int kMostDenominatorDigits = 8;

struct NumberList {
  enum class Fault { kNone, kUnreadable, kTooMany, kZeroStep, kNoPoints };

  std::vector<double> values;  ///< those read before any fault
  Fault fault = Fault::kNone;

  bool ok() const { return fault == Fault::kNone; }
};

/// The phase and source (both from 0) that the latest "*P" and "*S" qualifiers named.
struct Qualifiers {
  int phaseCount = 1;
  int sourceCount = 1;
  int phase = 0;
  int source = 0;
};

/// Reads the words and numbers of one card, or of any line, from left to right. Columns count
/// from 1. Words come without trailing blanks. The text must outlive the reader.
class CardReader {
 public:
  CardReader(std::string_view text, int column, int lastColumn = kCardWidth)
      : text_(text), column_(column), lastColumn_(lastColumn) {}

  /// A word that starts with a letter, cut to `length` characters.
  Item<std::string> RDWORD(int length = kWordLength);

  /// The same, after any qualifiers that stand in front of it.
  Item<std::string> RDWORD(Qualifiers& qualifiers, Listing& listing);

  /// Whatever stands before the next blank, cut to `length` characters.
  Item<std::string> token(int length = kWordLength);

  /// Reads any "*Pn" and "*Sn" that come next; without any, the column stays. One that names no
  /// phase or source of the run is a counted input error, and changes nothing.
  void readQualifiers(Qualifiers& qualifiers, Listing& listing);

  /// An integer.
  Item<int> RDINTG();

  /// A real number, which may be a fraction a/b or have an exponent. It always fits a `Real`.
  /// Any number of decimals is read; the digits of an exponent follow its letter and sign directly.
  Item<double> RDREAL();

  /// Up to `most` real numbers, expanding "STEP first last step". Reports its own faults, each as
  /// one counted input error.
  NumberList RDNUMS(int most, Listing& listing);

  int column() const { return column_; }
  void moveTo(int column) { column_ = column; }
  std::string_view text() const { return text_; }

  /// The text in front of the present column, without trailing blanks.
  std::string passed() const;

  /// Are there only blanks from the present column to the last? An item that reads as nothing
  /// ends a list only then: "E5" reads as nothing too.
  bool onlyBlanksLeft() const;

 private:
  struct Mantissa;

  bool atEnd() const { return column_ > lastColumn_; }
  /// The character `ahead` columns on; a blank beyond the text or the last column.
  char peek(int ahead = 0) const;
  void skipBlanks();
  /// Passes the blank or comma that ends a number, or gives the code of what stands there instead.
  int endNumber();
  Mantissa readMantissa();
  NumberList::Fault readSeries(int most, std::vector<double>& values, Listing& listing);

  std::string_view text_;
  int column_;
  int lastColumn_;
};

}  // namespace talvex
