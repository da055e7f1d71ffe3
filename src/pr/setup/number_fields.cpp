#include "pr/setup/number_fields.h"

#include <charconv>
#include <limits>

#include "lib/cards/card_reader.h"
#include "lib/numerics/real.h"

namespace talvex {

std::string_view takeField(std::string_view& line) {
  std::size_t place = 0;
  const auto skipBlanks = [&] {
    while (place < line.size() && line[place] == ' ') ++place;
  };
  skipBlanks();
  const std::size_t first = place;
  while (place < line.size() && line[place] != ' ' && line[place] != ',') ++place;
  const std::string_view field = line.substr(first, place - first);
  skipBlanks();
  if (place < line.size() && line[place] == ',') ++place;
  line.remove_prefix(place);
  return field;
}

std::optional<double> numberIn(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  double value = 0;
  const char* const end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  if (stop == end && error == std::errc()) return value;

  // What remains is a fraction, a number beyond the range of a double, or no number.
  if (field.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  CardReader reader(field, 1, countOf(field));
  const Item<double> number = reader.RDREAL();
  if (field.find_first_of(" ,") != std::string_view::npos) return std::nullopt;
  if (number.code == kNumberTooLarge) return std::numeric_limits<double>::infinity();
  if (!number.ok()) return std::nullopt;
  return number.value;
}

}  // namespace talvex
