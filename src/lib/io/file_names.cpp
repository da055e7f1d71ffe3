/*
 * Turns a name as the user gave it into a path to open, or into nothing once the fault has been
 * reported. `FILPRO` lets `EXPAND` fill in environment variables, then adds the default extension,
 * and measures the lengths last, on the finished path.
 */
#include "lib/io/file_names.h"

#include "lib/io/characters.h"
#include "lib/io/disk_files.h"
#include "lib/io/platform.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

/// Reports a name that is too long. The question is then asked again.
void tooLong(Listing& listing, const std::string& what) {
  // With `kPrint` the error is not counted and does not stop the run, so control returns to the
  // caller.
  ERRMES(listing, Message::kError, Action::kPrint, what);
}

}  // namespace

std::string leafOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> EXPAND(std::string_view name, Listing& listing) {
  name = withoutTrailingBlanks(name);
  std::string path;
  for (std::size_t i = 0; i < name.size();) {
    // A backslash directly before a dollar sign makes it an ordinary character; the backslash
    // itself stays in the path.
    const bool escaped = i > 0 && name[i - 1] == '\\';
    if (name[i] != '$' || escaped) {
      path += name[i++];
      continue;
    }
    std::string variable;
    for (++i; i < name.size() && (LETTER(name[i]) != 0 || isDigit(name[i])); ++i) {
      variable += name[i];
    }
    // An unset variable adds nothing to the path. A dollar sign inside a value is copied, not
    // expanded again.
    path += withoutTrailingBlanks(platform::environmentVariable(variable).value_or(""));
    if (countOf(path) > kLongestPath) {
      tooLong(listing, "Expanded path name too long: $" + visible(variable) + " takes it past " +
                           std::to_string(kLongestPath) + " characters");
      return std::nullopt;
    }
  }
  return path;
}

std::optional<std::string> FILPRO(std::string_view name, std::string_view defaultExtension,
                                  Listing& listing) {
  std::optional<std::string> path = EXPAND(name, listing);
  if (!path) return std::nullopt;
  // A device or a pipe is named as it stands: /dev/null is not /dev/null.lis.
  const bool device = disk::fileExists(*path) && !disk::isPlainFile(*path);
  // Only the leaf is searched for a point, so `data.d/run` still gets an extension, cut to four
  // characters with its point.
  if (!device && defaultExtension.starts_with('.') &&
      leafOf(*path).find('.') == std::string::npos) {
    *path += UPONE(withoutTrailingBlanks(defaultExtension.substr(0, 4)), LetterCase::kFileName);
  }
  if (countOf(*path) > kLongestPath) {
    tooLong(listing, "File path too long: it has " + std::to_string(path->size()) +
                         " characters, and at most " + std::to_string(kLongestPath) +
                         " are allowed");
    return std::nullopt;
  }
  // The extension counts: six characters and a four-character extension make 10 and pass, seven
  // make 11 and are refused.
  const std::string leaf = leafOf(*path);
  if (countOf(leaf) > kLongestLeaf) {
    tooLong(listing, "Leaf name too long: " + visible(leaf) + " has " +
                         std::to_string(leaf.size()) + " characters, and at most " +
                         std::to_string(kLongestLeaf) + " are allowed, extension included");
    return std::nullopt;
  }
  return path;
}

}  // namespace talvex
