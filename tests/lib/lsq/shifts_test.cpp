/*
 * Prints a shift block and compares the listing character by character, then checks that printing
 * emptied its columns. Esds of 0.05 and 0.0005 give value rows of three and four decimals, and
 * wide numbers may touch.
 */
#include "lib/lsq/shifts.h"

#include <gtest/gtest.h>

#include "support/scripted_console.h"

namespace talvex {
namespace {

TEST(PRBLOK, TakesItsDecimalsFromTheEsdAndNeverHidesAValue) {
  ScriptedConsole console;
  ShiftPrintBlock block{
      "O1  ",
      {{"X   ", {{}, -0.01, 0.05, {}, 0.26, 0.25}}, {"ITF ", {{}, 1234, 0.0005, {}, 0.5, 1234.5}}}};
  PRBLOK(block, console.listing);
  EXPECT_EQ(console.listed(),
            "\n  O1     X        ITF   \n"
            "   NEW    0.2501234.5000\n"
            "   ESD    0.050  0.00050\n"
            " SHIFT   -0.0101234.0000\n"
            "   OLD    0.260  0.50000\n"
            " SH/SD  0.200002468000.0\n");
  EXPECT_TRUE(block.columns.empty());
}

}  // namespace
}  // namespace talvex
