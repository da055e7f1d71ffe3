/*
 * Checks the derivatives that the program works out against finite differences, on one set of
 * cards with two phases seen by three sources. A table names a section, a variable, the text of
 * its number and a step, with a tolerance and a factor in the cases that need them. The cards, the
 * section names and the table go to one helper call, so a number edited in the cards must be
 * edited in the table as well.
 */
#include <gtest/gtest.h>

#include "support/profile_differences.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

// Every number that a case moves is written differently, so that it can be found by its text.
const std::string kCards = R"(I NCYC 1 PRIN 0 PDER 2
L SORC CN LX TF
L PKCN *S1 TYPE 2
L WVLN 1.9001
L RTYP 3 30 100 0.1
L WGHT 1
L ZERO 0.021
L BACK 2 200 21.5 -5
L ABSC 1 0.21 0.051
L PKCN *S2 TYPE 1
L WVLN 1.5405 1.5443
L TTHM 26.6
L RTYP 3 25 80 0.1
L WGHT 1
L ZERO -0.041
L BACK 5 25 130 50 111.5 80 90
L PKCN *S3 TYPE 1
L PKCN 20.01 0.57
L THE2 140
L RTYP 3 12000 33000 0.001
L WGHT 1
L ZERO 2.5
L BACK 4 100 7.5
L ABSC 1 0.13 0.052
L SCAL 901 31 95
L VARY SOURCES
**
C 4.5941 4.5941 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.41 0.91
A O 0.3051 0.3051 0 0
T O 2 0.6 0.6 0.51 0 0 -0.21
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 2 12 8 9
F TI -1 0.2 1.8
F O 2 5 10 3
F *S3 TI 1 -0.34
F O 1 0.58
L REFI RIET
L TFAC *S1 TYPE 1 0.11
L PROR *S1 TYPE 1 0.81 0 0 1
L EXTN *S3 TYPE 1 25.5
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.031 -0.02 0.04
L PKFN *S2 TYPE 1
L PKFN SIGM 64 0.01 -0.005 0.0201
L PKFN *S3 TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 8 10 5
L PKFN TAUS 8 20 9.1
L PKFN SIGM 8 900 200 0
L VARY FIRST
**
C 4.2111 4.2111 4.2111 90 90 90
S GRUP 225
A MG 0 0 0 0.31
F *S1 MG 1 0.5375
F *S2 MG 2 8 4 4
F *S3 MG 1 0.54
L REFI RIET
L SPHA 0.55
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0 0 0.0501
L PKFN *S2 TYPE 1
L PKFN SIGM 64 0 0 0.03
L PKFN *S3 TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 8 10 5
L PKFN TAUS 8 20 9
L PKFN SIGM 8 900 200 0
L VARY SECOND
)";

// Each name is the word on one L VARY card of kCards, in the order of the cards: SOURCES closes
// the part before the first **, and FIRST and SECOND each close a phase.
const std::vector<std::string> kSections = {"SOURCES", "FIRST", "SECOND"};

TEST(ProfileDerivatives, EveryKindOfVariableAgreesWithFiniteDifferences) {
  // The time-of-flight peak is interpolated in a table.
  constexpr double kTabulated = 0.06;
  // The last entry, where given, is the rate at which the refined variable changes with the number
  // on its card. For B33 it is 1 / (4 * 2.959^2), about 0.0286, and for the cubic cell it is the
  // derivative of 1/a^2, which is -2/a^3, about -0.0268. Without it, a difference taken per unit
  // of the card's number would not be in the units of the derivative.
  const VariedNumber cases[] = {
      {"SOURCES", "*S1 SCAL", "901", 10},
      {"SOURCES", "*S2 SCAL", "31", 1},
      {"SOURCES", "*S1 ZERO 1", "0.021", 0.005},
      {"SOURCES", "*S2 ZERO 1", "-0.041", 0.002},
      {"SOURCES", "*S3 ZERO 1", "2.5", 4, kTabulated},
      {"SOURCES", "*S1 PKCN 1", "1.9001", 1e-4},
      {"SOURCES", "*S3 PKCN 1", "20.01", 0.003, kTabulated},
      {"SOURCES", "*S3 PKCN 2", "0.57", 0.2, kTabulated},
      {"SOURCES", "*S1 BACK 2", "21.5", 1},
      {"SOURCES", "*S2 BACK 2", "111.5", 1},
      {"SOURCES", "*S3 BACK 2", "7.5", 1},
      {"SOURCES", "*S1 ABSC 1", "0.21", 0.01},
      {"SOURCES", "*S1 ABSC 2", "0.051", 0.01},
      {"SOURCES", "*S3 ABSC 2", "0.052", 0.01, kTabulated},
      {"SOURCES", "*S2 TTHM", "26.6", 0.5},
      {"FIRST", "TI SITE", "0.91", 0.01},
      {"FIRST", "TI ITF", "0.41", 0.02},
      {"FIRST", "TI SCAT", "-0.3438", 0.01},
      {"FIRST", "O X", "0.3051", 0.0005},
      // The variables of a T card of type 2 are beta(ij) = B(ij) a*(i) a*(j) / 4.
      {"FIRST", "O B33", "0.51", 0.02, 0.002, 1 / (4 * 2.959 * 2.959)},
      {"FIRST", "O B12", "-0.21", 0.02, 0.002, 1 / (4 * 4.5941 * 4.5941)},
      {"FIRST", "*S1 TFAC", "0.11", 0.02},
      {"FIRST", "*S1 PROR", "0.81", 0.005},
      // Extinction moves the weak time-of-flight profile in its last printed decimals only.
      {"FIRST", "*S3 EXTN", "25.5", 1.2, 0.005},
      {"FIRST", "*S1 SIGM U", "0.031", 0.001},
      {"FIRST", "*S2 SIGM W", "0.0201", 0.0002},
      {"FIRST", "*S3 TAUS 2", "9.1", 0.5, kTabulated},
      {"SECOND", "SPHA", "0.55", 0.01},
      {"SECOND", "MG ITF", "0.31", 0.02},
      {"SECOND", "*S1 SIGM W", "0.0501", 0.0005},
      // The variable of a cubic cell is A* = 1/a^2.
      {"SECOND", "ALL CELL", "4.2111", 5e-4, kTabulated, -2 / (4.2111 * 4.2111 * 4.2111)},
  };
  const ScratchFolder folder;
  expectDerivativesMatchDifferences(kCards, kSections, cases);
}

}  // namespace
}  // namespace talvex
