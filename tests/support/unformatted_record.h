#pragma once

#include <cstdint>
#include <string>

namespace talvex {

/// The bytes of a number, or of an array of numbers, as they lie in memory.
template <class Value>
std::string bytesOf(const Value& value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

/// `contents` as one record of an unformatted file.
inline std::string unformattedRecord(const std::string& contents) {
  const std::string count = bytesOf(static_cast<std::int32_t>(contents.size()));
  return count + contents + count;
}

}  // namespace talvex
