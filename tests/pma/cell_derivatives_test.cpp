#include <gtest/gtest.h>

#include "support/profile_differences.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

// Rutile in two banks of time of flight, with the broadening along c* of function 3: the cell moves
// each reflection's wavelength, and with it the widths, extinction and absorption, and its
// Lorentz factor, |F| and the share of the broadening along c*.
const std::string kFlight = R"(I NCYC 1 PRIN 0 PDER 2
L SORC TF TF
L PKCN *S1 TYPE 1
L PKCN 9.01 0.31
L THE2 150
L RTYP 3 2500 9500 0.0008
L WGHT 1
L ZERO 1.5
L BACK 2 40
L ABSC 1 0.11 0.061
L PKCN *S2 TYPE 1
L PKCN 9.03 0.29
L THE2 90
L RTYP 3 3500 12500 0.0008
L WGHT 1
L ZERO -2.1
L BACK 2 30
L SCAL 90001 70001
L VARY SOURCES
**
C 4.5941 4.5941 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.41
A O 0.3051 0.3051 0 0.6
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 1 -0.3438
F O 1 0.5803
L REFI RIET
L TFAC TYPE 1 0.35
L EXTN TYPE 1 12.5
L PKFN *S1 TYPE 3
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 1500 0.5 0.4 0.2
L PKFN CANI 20 0.003
L PKFN *S2 TYPE 3
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 1500 0.5 0.4 0.2
L PKFN CANI 20 0.005
L VARY PHASE
)";

// The tolerances of the peaks are wide, so that the windows, which each calculation sets from its
// own parameters, cut off nothing that the differences would see.
TEST(CellDerivatives, InTimeOfFlightAreThoseOfTheWholeProfile) {
  const VariedNumber cases[] = {
      {"PHASE", "A*", "4.5941", 1e-4, 2e-4, -2 / (4.5941 * 4.5941 * 4.5941)},
      {"PHASE", "C*", "2.959", 1e-4, 2e-4, -2 / (2.959 * 2.959 * 2.959)},
      {"PHASE", "*S1 CANI 1", "0.003", 1e-4, 2e-4},
  };
  const ScratchFolder folder;
  expectDerivativesMatchDifferences(kFlight, {"SOURCES", "PHASE"}, cases);
}

// Functions 5, 6 and 8 have widths that look at the direction of the reflection in the cell.
TEST(CellDerivatives, FollowTheWidthsOfEachDirection) {
  const std::string common = R"(L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
)";
  const struct {
    int number;
    std::string widths;
  } shapes[] = {
      {5,
       "L PKFN GAMM 1500 0.5 0.4 0.2\nL PKFN ESIG 0 20 6\nL PKFN SHFT 0 2 4\n"
       "L PKFN SIZE 0 0.6\n"},
      {6, "L PKFN GAMM 1500 1 0.8 1.2 0.3 -0.2 0.5\n"},
      {8, "L PKFN GSTR 1500 1 2 1.5 0.4 0.3 0.2\nL PKFN GPSZ 1500 0.5 0.3 0.8 0.1 0.2 0.3\n"},
  };
  const VariedNumber cases[] = {
      {"PHASE", "A*", "4.5941", 1e-4, 2e-4, -2 / (4.5941 * 4.5941 * 4.5941)},
      {"PHASE", "C*", "2.959", 1e-4, 2e-4, -2 / (2.959 * 2.959 * 2.959)},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.number);
    const std::string peaks = "TYPE " + std::to_string(shape.number) + "\n" + common + shape.widths;
    std::string cards = kFlight.substr(0, kFlight.find("L PKFN *S1"));
    cards += "L PKFN *S1 " + peaks + "L PKFN *S2 " + peaks + "L VARY PHASE\n";
    const ScratchFolder folder;
    expectDerivativesMatchDifferences(cards, {"SOURCES", "PHASE"}, cases);
  }
}

// A sine wave of moments, seen by neutrons of one wavelength and by a bank of time of flight with
// function 12, whose satellites have widths of their own. As above, a few single points of time of
// flight set the tolerance.
const std::string kWave = R"(I NCYC 1 PRIN 0 PDER 2
L SORC CN TF
L PKCN *S1 TYPE 1
L WVLN 2.4
L RTYP 3 8 90 0.05
L WGHT 1
L ZERO 0
L BACK 2 200
L PKCN *S2 TYPE 1
L PKCN 9.01 0.31
L THE2 150
L RTYP 3 3000 16000 0.0008
L WGHT 1
L ZERO 0
L BACK 2 50
L SCAL 9000 60000
L VARY SOURCES
**
C 4.1 4.7 5.3 90 90 90
S GRUP 47
A MN 0 0 0.21 0.3
F *S1 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
F *S2 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
Q STYP AMOD
Q PROP 0.0501 0 0.2301
Q NSYM 2 1 0 0 0 1 0 0 0 1
Q NSYM 3 1 0 0 0 1 0 0 0 1
Q NSYM 4 1 0 0 0 1 0 0 0 1
Q NSYM -1 1 0 0 0 1 0 0 0 1
Q MNM FORM MN
Q MN MU 3.01
Q MN SDIR 60 0
Q MN PSI 1 0 -1 70.5
L REFI RIET
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.03 -0.04 0.06
L PKFN *S2 TYPE 12
L PKFN SWCH 3 2 0.6
L PKFN TAUF 40 3 2
L PKFN TAUS 40 6 5
L PKFN SIGM 20 60 25 4
L PKFN GAMM 300 0.5 0.4 0.2
L PKFN MSIG 20 90 40 5
L PKFN MGAM 300 1 0.6 0.1
L VARY PHASE
)";

TEST(PropagationDerivatives, AreThoseOfTheWholeProfile) {
  const VariedNumber cases[] = {
      {"PHASE", "KZ", "0.2301", 1e-4, 2e-4},
      {"PHASE", "KX", "0.0501", 1e-4, 2e-4},
      {"PHASE", "C*", "5.3", 2e-4, 2e-4, -2 / (5.3 * 5.3 * 5.3)},
      {"PHASE", "A*", "4.1", 2e-4, 2e-4, -2 / (4.1 * 4.1 * 4.1)},
  };
  const ScratchFolder folder;
  expectDerivativesMatchDifferences(kWave, {"SOURCES", "PHASE"}, cases);
}

}  // namespace
}  // namespace talvex
