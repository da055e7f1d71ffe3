/*
 * Fills the run controls from the I-card items: IICD1 first makes the part common to all least
 * squares, and the print choices are then set on its result.
 */
#include "pr/setup/profile_instructions.h"

#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {

RunControl IICD2(const InstructionCardValues& instructions, bool includeZeroPeakPoints,
                 Listing& listing) {
  RunControl control = IICD1(instructions, listing);
  // An item that no card gives reads as 0, the same as one switched off.
  const auto item = [&](std::string_view word) {
    return truncated(instructions.find(word).value_or(0));
  };
  const auto announced = [&](std::string_view word, std::string_view message) {
    if (item(word) != 0) MESS(listing, 1, message);
    return item(word);
  };
  // The detail from DEPRIN follows the message only for a nonzero item, so a heading and its
  // detail are listed together or not at all.
  const auto described = [&](std::string_view word, std::string_view message) {
    if (announced(word, message) != 0) DEPRIN(listing, item(word));
    return item(word);
  };

  PrintControls& print = control.print;
  print.depositedMaterial = 0;
  print.reflections = described("PRFC", "Reflection information to be printed");
  print.fourier = described("PRFO", "Reflections to be output to file for Fourier");
  print.profile = described("PRPR", "Profile including zeros to be output to file");
  print.covariances =
      announced("PRCV", "Print" + field::I(item("PRCV"), 3) +
                            " covariances between I and successive intensities on .HKL file");
  print.eigenvalues =
      announced("PREE", "CAIL intensity eigenvalues and eigenvectors to be sent to .EIG file");
  print.slackConstraints = item("XXXX");
  print.derivatives = announced("PDER", "Derivative w.r.t basic variables to be sent to .DER file");
  print.refinedValues = announced("PVAL", "Summary .val file to be written");

  // Giving the item at all is what overrides: ZBAK 0 lists "Exclude" even if the caller passed
  // true, while without ZBAK the caller's choice stands.
  if (instructions.find("ZBAK")) includeZeroPeakPoints = item("ZBAK") != 0;
  MESS(listing, 1,
       std::string(includeZeroPeakPoints ? "In" : "Ex") +
           "clude points at which Y(peak)=0 while collecting counts");
  return control;
}

}  // namespace talvex
