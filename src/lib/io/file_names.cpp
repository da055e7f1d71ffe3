#include "lib/io/file_names.h"

#include "lib/io/characters.h"
#include "lib/io/platform.h"
#include "lib/numerics/real.h"

namespace talvex {

std::string leafOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> EXPAND(std::string_view name, Listing& listing) {
  name = withoutTrailingBlanks(name);
  std::string path;
  for (std::size_t i = 0; i < name.size();) {
    const bool escaped = i > 0 && name[i - 1] == '\\';
    if (name[i] != '$' || escaped) {
      path += name[i++];
      continue;
    }
    std::string variable;
    for (++i; i < name.size() && (LETTER(name[i]) != 0 || isDigit(name[i])); ++i) {
      variable += name[i];
    }
    path += withoutTrailingBlanks(platform::environmentVariable(variable).value_or(""));
    if (!ERRCHK::withinLimit(listing, countOf(path), kLongestPath, Action::kPrint,
                             "Expanded path name too long")) {
      return std::nullopt;
    }
  }
  return path;
}

std::optional<std::string> FILPRO(std::string_view name, std::string_view defaultExtension,
                                  Listing& listing) {
  std::optional<std::string> path = EXPAND(name, listing);
  if (!path) return std::nullopt;
  if (defaultExtension.starts_with('.') && leafOf(*path).find('.') == std::string::npos) {
    *path += UPONE(withoutTrailingBlanks(defaultExtension.substr(0, 4)), LetterCase::kFileName);
  }
  if (!ERRCHK::withinLimit(listing, countOf(*path), kLongestPath, Action::kPrint,
                           "File path too long") ||
      !ERRCHK::withinLimit(listing, countOf(leafOf(*path)), kLongestLeaf, Action::kPrint,
                           "Leaf name too long")) {
    return std::nullopt;
  }
  return path;
}

}  // namespace talvex
