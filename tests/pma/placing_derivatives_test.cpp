#include <gtest/gtest.h>

#include "support/profile_differences.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

// Peaks at constant wavelength whose widths grow fast with the angle, and an X-ray doublet whose
// lines part widely at high angles (lambda2 = 1.6 puts K alpha 2 far from K alpha 1). What places
// a peak moves its widths and Lorentz factor with it, the wavelength also sets extinction and
// absorption, a table of absorption by 2 theta follows the peak, and the zero point moves both
// lines alike while the cell parts them. The shift of the second component of time-of-flight
// function 5 is a time, which grows with the flight path.
const std::string kCards = R"(I NCYC 1 PRIN 0 PDER 2
L SORC CN LX TF TF
L PKCN *S1 TYPE 2
L WVLN 1.5941
L RTYP 3 20 155 0.05
L WGHT 1
L ZERO 0.031
L BACK 2 200 21.5
L ABSC 1 0.21 0.051
L PKCN *S2 TYPE 1
L WVLN 1.5405 1.6
L TTHM 26.6
L RTYP 3 95 150 0.02
L WGHT 1
L ZERO -0.043
L BACK 2 25 1.5
L ABSC 2
L PKCN *S3 TYPE 2
L PKCN PARS 20.01 0.57
L PKCN *S3 *P1 CELL 4.5947 4.5938 2.9593 90 90 90
L THE2 140
L RTYP 3 12000 33000 0.001
L WGHT 1
L BACK 2 7.5
L PKCN *S4 TYPE 1
L PKCN 20.03 0.53
L THE2 150
L RTYP 3 12000 33000 0.001
L WGHT 1
L ZERO 2.5
L BACK 2 4.5
L SCAL 901 31 40 45
L VARY SOURCES
**
C 4.5941 4.5941 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.41
A O 0.3051 0.3051 0 0.6
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 2 12 8 9
F TI -1 0.2 1.8
F O 2 5 10 3
F *S3 TI 1 -0.3438
F O 1 0.5803
F *S4 TI 1 -0.3438
F O 1 0.5803
L REFI RIET
L EXTN *S1 TYPE 1 25.5
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.1 -0.06 0.02
L PKFN *S2 TYPE 1
L PKFN SIGM 64 0.0101 -0.005 0.0021
L PKFN *S3 TYPE 5
L PKFN SWCH 3 2 0.6
L PKFN TAUF 8 3 2
L PKFN TAUS 8 6 5
L PKFN SIGM 8 60 25 4
L PKFN GAMM 10 0.05 0.04 0.02
L PKFN ESIG 8 20 6
L PKFN SHFT 2 50 80
L PKFN SIZE 0 0.4
L PKFN *S4 TYPE 92
L PKFN SWCH 3 2 0.6
L PKFN TAUF 8 3 2
L PKFN TAUS 8 6 5
L PKFN SIGM 8 60 25 4
L PKFN GAMM 10 0.05 0.04 0.02
L VARY PHASE
)";

TEST(PlacingDerivatives, AreThoseOfTheWholeProfileAsItIsCalculated) {
  const std::vector<std::string> sections = {"SOURCES", "PHASE"};
  const VariedNumber cases[] = {
      {"SOURCES", "*S1 ZERO 1", "0.031", 0.002, 5e-4},
      {"SOURCES", "*S1 PKCN 1", "1.5941", 1e-4, 5e-4},
      {"SOURCES", "*S2 ZERO 1", "-0.043", 0.002, 5e-4},
      {"SOURCES", "*S3 PKCN 1", "20.01", 0.003, 3e-3},
      {"SOURCES", "*S4 ZERO 1", "2.5", 1.5, 3e-3},
      {"SOURCES", "*S4 PKCN 1", "20.03", 0.003, 3e-3},
      // The variable of the pair's own cell is A* = 1/a^2.
      {"SOURCES", "*S3 PKCN 3", "4.5947", 7e-4, 3e-3, -2 / (4.5947 * 4.5947 * 4.5947)},
  };
  const ScratchFolder folder;
  // Factors that fall steeply and unevenly with 2 theta.
  writeFile("run.abc",
            "   80.0000    1.0000\n   100.000    0.8100\n   120.000    0.7000\n"
            "   140.000    0.4300\n   170.000    0.3100\n");
  expectDerivativesMatchDifferences(kCards, sections, cases);
}

// The cell places the peaks of every source but the third, whose own cell does that; everywhere it
// also sets the Lorentz factor of time of flight, |F| through the scattering factors and the
// temperature factors, extinction, absorption and the reciprocal volume.
TEST(CellDerivatives, AreThoseOfTheWholeProfileAsItIsCalculated) {
  const std::vector<std::string> sections = {"SOURCES", "PHASE"};
  // A* = 1/a^2 and C* = 1/c^2; B* is tied to A*, and the word for a stands for b too.
  const VariedNumber cases[] = {
      {"PHASE", "A*", "4.5941", 1e-4, 1e-3, -2 / (4.5941 * 4.5941 * 4.5941)},
      {"PHASE", "C*", "2.959", 1e-4, 1e-3, -2 / (2.959 * 2.959 * 2.959)},
  };
  const ScratchFolder folder;
  writeFile("run.abc",
            "   80.0000    1.0000\n   100.000    0.8100\n   120.000    0.7000\n"
            "   140.000    0.4300\n   170.000    0.3100\n");
  expectDerivativesMatchDifferences(
      replaced(kCards, "L REFI RIET", "L REFI RIET\nL TFAC TYPE 1 0.4\nL PROR TYPE 1 0.85 1 0 1"),
      sections, cases);
}

}  // namespace
}  // namespace talvex
