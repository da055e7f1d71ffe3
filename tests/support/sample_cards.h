#pragma once

#include <string>

// Pieces of crystal data files for whole runs.
namespace talvex::sample {

/// A source-level section with one neutron diagram.
inline const std::string kNeutronSource = R"(I NCYC 10 PRIN 0 PVAL 2
L SORC CN
L PKCN TYPE 1
L WVLN 1.9
L RTYP 3 20 110 0.1
L ZERO 0.02
L BACK 2 200 20
L SCAL 2000
)";

inline const std::string kGaussianPeak = "L PKFN TYPE 1\nL PKFN SIGM 49 0 0 0.04\n";

inline const std::string kRutileLattice =
    "**\nN Rutile\nC 4.594 4.594 2.959 90 90 90\nS GRUP 136\n";
inline const std::string kRutileAtoms =
    "A TI 0 0 0 0.4\nA O 0.305 0.305 0 0.6\nF TI 1 -0.3438\nF O 1 0.5803\n";
inline const std::string kRutile = kRutileLattice + kRutileAtoms + "L REFI RIET\n" + kGaussianPeak;

inline const std::string kPericlase = R"(**
N Periclase
C 4.211 4.211 4.211 90 90 90
S GRUP 225
A MG 0 0 0 0.3
A O 0.5 0.5 0.5 0.35
F MG 1 0.5375
F O 1 0.5803
L REFI RIET
L SPHA 0.1
)" + kGaussianPeak;

/// A helix of manganese moments along c, for a phase of group 47 with one MN atom.
inline const std::string kManganeseHelix = R"(Q STYP HELI
Q PROP 0 0 0.2301
Q NSYM 2 1 0 0 0 1 0 0 0 1
Q NSYM 3 1 0 0 0 1 0 0 0 1
Q NSYM 4 1 0 0 0 1 0 0 0 1
Q NSYM -1 1 0 0 0 1 0 0 0 1
Q MNM FORM MN
Q MN MU 3.01 2.01
Q MN SDIR 60 0 90 90
Q MN PSI 1 0 -1 70.5
)";

/// A calculation of one cubic phase of one atom, for runs that need only start.
inline const std::string kCubicSource = R"(I NCYC 0 PRIN 0
L SORC CN
L PKCN TYPE 1
L WVLN 1.9
L RTYP 3 20 60 0.5
L ZERO 0.1
L BACK 2 220 20
L SCAL 400
)";

inline const std::string kCubicPhase = R"(C 5 5 5 90 90 90
S GRUP 221
A NA 0 0 0 0.5
F NA 1 0.36
L REFI RIET
L PKFN TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
)";

}  // namespace talvex::sample
