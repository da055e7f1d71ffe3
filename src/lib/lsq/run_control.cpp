/*
 * Turns the I-card values into a RunControl and lists the resulting settings. An item that is
 * absent keeps the default that RunControl gives it. The cycle count and first cycle number are
 * also checked, and a bad one is reported, yet reading goes on with a value brought into range.
 * The listing comes last, so it shows the settings as the run will use them.
 */
#include "lib/lsq/run_control.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

void listControls(const RunControl& control, Listing& listing) {
  if (control.calculateOnly) {
    MESS(listing, 1, "Cycle number " + field::roomyI(control.firstCycle, 4) + " is a simulation");
  } else {
    MESS(listing, 1,
         field::roomyI(control.lastCycle - control.firstCycle + 1, 4) +
             " cycles of refinement with first numbered" + field::roomyI(control.firstCycle, 4));
  }
  MESS(listing, 1, "Printing of obs and calc values wanted");
  DEPRIN(listing, control.print.points);
  if (control.correlationThreshold < 0) {
    MESS(listing, 1, "No correlations to be printed");
  } else if (control.correlationThreshold == 0) {
    MESS(listing, 1, "Whole correlation matrix to be printed");
  } else {
    MESS(listing, 1,
         "Correlations exceeding" + field::I(control.correlationThreshold, 4) +
             " per cent to be printed");
  }
  MESS(listing, 1, "Cycles to stop if max(shift/esd) < " + field::F(control.convergence, 10, 4));
  if (control.print.depositedMaterial != 0) {
    MESS(listing, 1, "File for Deposited Material to be output on same cycle as new CDF");
  }
}

}  // namespace

RunControl IICD1(const InstructionCardValues& instructions, Listing& listing) {
  constexpr double kLargest = 1e8;  // leaves room to add cycle numbers
  // The clamp comes before the conversion, so that a huge number on a card still fits an int.
  const auto whole = [&](std::string_view word, int byDefault) {
    return truncated(std::clamp(instructions.find(word).value_or(byDefault), -kLargest, kLargest));
  };
  // A number that cannot be used is reported in full, as the card gives it.
  const auto refuse = [&](std::string_view word, double lowest, std::string_view reason) {
    // An absent item passes, since its default applies. NaN fails both comparisons and so is
    // reported.
    const std::optional<double> given = instructions.find(word);
    if (!given || (*given >= lowest && *given <= kLargest && *given == std::trunc(*given))) return;
    std::array<char, 32> digits;
    // Fixed notation shows 1e9 as 1000000000; from 1e15 on, the general form keeps the text short.
    const auto format =
        std::abs(*given) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
    char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), *given, format).ptr;
    ERRCH2(listing, std::string(digits.data(), end), Action::kCount,
           "I card item " + std::string(word), reason);
  };
  RunControl control;
  // This must come before firstCycle is overwritten, because the default count, 3 - 1 + 1 = 3, is
  // derived from the default first and last cycles.
  const int cycleCount = whole("NCYC", control.lastCycle - control.firstCycle + 1);
  refuse("NCYC", 0, "is not a count of cycles: give a whole number from 0 to 100000000");
  refuse("CYC1", -kLargest,
         "cannot number the first cycle: give a whole number from -100000000 to 100000000");
  control.calculateOnly = cycleCount < 1;
  control.firstCycle = whole("CYC1", control.firstCycle);
  // Both ends are inclusive: CYC1 4 with NCYC 5 runs cycles 4 to 8. A count below 1 still leaves
  // one cycle, the simulation.
  control.lastCycle = control.firstCycle + std::max(cycleCount, 1) - 1;
  // One before the first, as no cycle has been completed yet.
  control.cycle = control.firstCycle - 1;
  control.print.points = whole("PRIN", control.print.points);
  control.correlationThreshold = whole("MCOR", control.correlationThreshold);
  control.print.depositedMaterial = whole("PRDM", control.print.depositedMaterial);
  control.convergence = instructions.find("CONV").value_or(control.convergence);
  listControls(control, listing);
  return control;
}

}  // namespace talvex
