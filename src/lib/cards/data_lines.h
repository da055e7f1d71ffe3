#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/io/files.h"
#include "lib/numerics/vector3.h"

namespace talvex {

/// One line of a reflection file.
struct DataLine {
  Vec3 indices;                      ///< as read; INDFIX makes whole numbers of them
  std::vector<double> values;        ///< the numbers after the indices
  std::optional<std::string> title;  ///< a line of text that stood before it
};

enum class TitleLine { kAllowed, kForbidden };

/// Reads the next three indices and up to `mostValues` further numbers; nothing at the end of the
/// file. A title, where one is allowed, is echoed on the listing. A number that cannot be read, or
/// a line of text where none is allowed, stops the run naming the file and the line.
std::optional<DataLine> RDDATA(InputFile& file, int mostValues, TitleLine titleLine,
                               Listing& listing);

}  // namespace talvex
