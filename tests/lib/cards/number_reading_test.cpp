/*
 * Checks how CardReader turns the characters of a card into a number, and which code it gives when
 * they are not one. Each test puts a reader on a short text at column 1 and calls RDREAL once.
 * Sound numbers are compared with the C library or an exact quotient, faulty ones by their code.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "lib/cards/card_reader.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

// The C library's reading of a decimal is the answer: every digit counts there.
TEST(NumberReading, ReadsAnyNumberOfDecimals) {
  // Several texts have more digits than a double can hold, so a reader that gathers them in an
  // integer would overflow.
  for (const char* text : {"-0.000319372", "0.123456789", "12.0000000012", "3.14159265358979323846",
                           "-2.7182818284590452353602874713527", "0.00000000012345",
                           "1.000000000000000000000000000001", "6.02214076999E23"}) {
    SCOPED_TRACE(text);
    CardReader reader(text, 1);
    const Item<double> number = reader.RDREAL();
    EXPECT_EQ(number.code, 0);
    // Both are narrowed to Real first, so a difference in the last bits of the double does not
    // matter.
    EXPECT_EQ(static_cast<Real>(number.value), static_cast<Real>(std::strtod(text, nullptr)));
    // The reader ends one column past the one that closed the number: "12.0000000012" fills 13
    // columns, the 14th ends it, and column() is 15.
    EXPECT_EQ(reader.column(), static_cast<int>(std::string_view(text).size()) + 2);
  }
}

TEST(NumberReading, AnExponentLetterNeedsTheDigitsOfAPower) {
  // A blank, comma or end of text after the letter does not supply the power, so "5e 3" is faulty
  // and not 5 followed by 3. A sign alone is enough to make "-E" a broken number and not a word.
  for (const char* text : {"-0.02e", "5e", "1.5E+", "5e-", "5e 3", "5E,3", "1/2E", "-E"}) {
    SCOPED_TRACE(text);
    const Item<double> number = CardReader(text, 1).RDREAL();
    EXPECT_EQ(number.code, kNoExponent);
    EXPECT_TRUE(number.faulty());
  }
  // Without a mantissa the letter begins a word, which is no number.
  for (const char* text : {"E", "E5", "e+"}) {
    // Absent differs from faulty: a caller can still go on to read a word here.
    EXPECT_TRUE(CardReader(text, 1).RDREAL().absent()) << text;
  }
  EXPECT_EQ(CardReader("5E+3", 1).RDREAL().value, 5000);
}

TEST(NumberReading, ADenominatorHasAtMostEightDigits) {
  // The value must match to the last bit, so the quotient has to be formed in double precision.
  EXPECT_EQ(CardReader("1/12345678", 1).RDREAL().value, 1.0 / 12345678);
  EXPECT_EQ(CardReader("1/123456789", 1).RDREAL().code, kTooManyDecimals);
}

}  // namespace
}  // namespace talvex
