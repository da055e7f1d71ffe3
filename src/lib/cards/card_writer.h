#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/numerics/real.h"

namespace talvex {

/// Builds one card of the new crystal data file so that it reads back.
///
/// Each number is offered with its usual field. It keeps that field if it then stands clear of its
/// neighbour and reads back to a tenth of its esd (as it was, if it has none); otherwise it gets
/// the digits that it needs. A card that would pass column 80 is closed up. A number that is not
/// finite stops the run.
class CardWriter {
 public:
  /// `head` is all that stands before the first field: "L BACK", "A PB1 ".
  explicit CardWriter(std::string_view head);

  CardWriter& text(std::string_view text);
  CardWriter& integer(int value, int width);
  CardWriter& fixed(double value, int width, int decimals, double esd = 0);
  CardWriter& general(double value, int width, int digits, double esd = 0);

  CardWriter& fixed(const Refinable& parameter, int width, int decimals) {
    return fixed(parameter.value, width, decimals, parameter.esd);
  }
  CardWriter& general(const Refinable& parameter, int width, int digits) {
    return general(parameter.value, width, digits, parameter.esd);
  }

  /// The card, for one that cannot be continued.
  std::string card() const;

  /// The card and as many further ones, each starting with `continuation`, as its numbers need.
  /// The real numbers are parted only in multiples of `together` (2 for a list of pairs).
  std::vector<std::string> cards(std::string_view continuation, int together = 1) const;

 private:
  struct Field {
    enum class Kind { kText, kInteger, kReal };

    Kind kind = Kind::kText;
    std::string text;
    double value = 0;
    double esd = 0;
  };

  static std::string joined(std::string_view head, std::span<const Field> fields);
  static std::string fitted(std::string_view head, std::span<const Field> fields);
  void requireStorable(double value) const;

  std::string head_;
  std::vector<Field> fields_;
};

}  // namespace talvex
