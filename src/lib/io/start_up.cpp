/*
 * Opens the listing file under a default name made from the program name, points the listing at it
 * and then prints the banner. The order matters, because lines sent to the listing before writeTo
 * are dropped.
 */
#include "lib/io/start_up.h"

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/io/platform.h"

namespace talvex {
namespace {

constexpr int kNameLength = 6;

/// Twelve stars, the middle ones replaced by the letters of the name.
std::string starLine(std::string_view name) {
  std::string stars = "* * * * * * * * * * * *";
  // Letter i replaces the star at index 6 + 2i: ABC gives "* * * A B C * * * * * *".
  for (std::size_t i = 0; i < name.size(); ++i) stars[6 + 2 * i] = name[i];
  return stars;
}

}  // namespace

std::unique_ptr<OutputFile> INITIL(std::string_view programName, FileTable& files,
                                   Listing& listing) {
  const std::string name(programName.substr(0, LENG(programName, kNameLength)));
  auto file = files.openBeforeInputs({.description = "Output file",
                                      .extension = ".LIS",
                                      .defaultName = name + ".LIS",
                                      .announced = false});
  listing.writeTo(*file);
  listing.line("\n" + field::X(20) + starLine(name));
  listing.line("\n" + field::X(8) + " Vintrelle Crystallographic Routine Library     Mark 4.30");
  listing.line("\n" + field::X(20) + "Job run on " + platform::dateAndTime());
  return file;
}

}  // namespace talvex
