/*
 * Compares parameter codes in which 0 is a wildcard, and packs codes into single integers as
 * digits in mixed radix. The maxima given to NPACK fix the radix of each field, so a number can be
 * unpacked only with the same maxima, and with the same count of fields, as it was packed with.
 */
#include "lib/lsq/parameter_code.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "lib/io/fields.h"
#include "lib/numerics/real.h"

namespace talvex {

bool KWHOLE(const ParameterCode& code) {
  return code.family != 0 && code.genus != 0 && code.species != 0 && code.phase != 0 &&
         code.source != 0;
}

bool KSAME(const ParameterCode& a, const ParameterCode& b) {
  // This is not an equality: 1 agrees with 0 and 0 with 2, but 1 does not agree with 2. It cannot
  // serve for sorting or grouping.
  const auto agree = [](int x, int y) { return x == y || x == 0 || y == 0; };
  return agree(a.family, b.family) && agree(a.genus, b.genus) && agree(a.species, b.species) &&
         agree(a.phase, b.phase) && agree(a.source, b.source);
}

NPACK::NPACK(std::vector<int> maxima) : maxima_(std::move(maxima)) {
  checkFieldCount(countOf(maxima_));
  constexpr int kBits = std::numeric_limits<std::int64_t>::digits;
  // Formed in floating point because the integer product could itself overflow before it was
  // tested.
  double product = 1;
  for (int i = 0; i < countOf(maxima_); ++i) product *= static_cast<double>(radix(i));
  if (product >= std::ldexp(1.0, kBits)) {
    stopRun("LARGEST POSSIBLE PACKED NUMBER IS" + field::G(product, 14, 7) +
            " AND WILL NOT FIT INTO" + field::I(kBits, 5) + " BITS");
  }
}

// Shifts a signed field so that its digit is never negative. A maximum of -2 gives offset 2 and
// radix 5, for -2 to 2; a maximum of 3 gives offset 0 and radix 4.
std::int64_t NPACK::offset(int field) const { return std::max(-std::int64_t{maxima_[field]}, {}); }

std::int64_t NPACK::radix(int field) const {
  return std::abs(std::int64_t{maxima_[field]}) + offset(field) + 1;
}

void NPACK::checkFieldCount(int count) const {
  if (count < 1 || count > countOf(maxima_)) {
    throw RunStopped(" ERROR ** misuse of NPACK - N= " + field::I(count, 5));
  }
}

std::optional<std::int64_t> NPACK::pack(std::span<const int> fields, Listing& listing) const {
  checkFieldCount(countOf(fields));
  std::int64_t packed = 0;
  for (int i = 0; i < countOf(fields); ++i) {
    const std::int64_t digit = fields[i] + offset(i);
    if (digit < 0 || digit >= radix(i)) {
      listing.countedError("\n ERROR ** ITEM" + field::I(fields[i], 8) +
                           " CANNOT BE PACKED USING MAX=" + field::I(maxima_[i], 8));
      return std::nullopt;
    }
    // With maxima 3 and -2, the fields 2 and -1 become 2 * 5 + 1 = 11.
    packed = packed * radix(i) + digit;
  }
  return packed;
}

std::vector<int> NPACK::unpack(std::int64_t packed, int count) const {
  checkFieldCount(count);
  std::vector<int> fields(count);
  // The last field is the lowest digit, so it comes off first: 11 gives 11 % 5 - 2 = -1, then 11 /
  // 5 = 2.
  for (int i = count - 1; i >= 0; --i) {
    fields[i] = static_cast<int>(packed % radix(i) - offset(i));
    packed /= radix(i);
  }
  return fields;
}

std::optional<std::int64_t> KPAK(const NPACK& packing, const ParameterCode& code,
                                 Listing& listing) {
  return packing.pack(std::array{code.family, code.genus, code.species, code.phase, code.source},
                      listing);
}

ParameterCode KUNPAK(const NPACK& packing, std::int64_t packed) {
  const std::vector<int> fields = packing.unpack(packed, 5);
  return {fields[0], fields[1], fields[2], fields[3], fields[4]};
}

ParameterCode PUNPAK(const NPACK& packing, std::int64_t packed) {
  // Expects a number packed from three fields; one from KPAK has two more digits and would be
  // split wrongly.
  const std::vector<int> fields = packing.unpack(packed, 3);
  return {fields[0], fields[1], fields[2], 1, 1};
}

}  // namespace talvex
