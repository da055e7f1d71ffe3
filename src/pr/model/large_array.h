#pragma once

#include <cstddef>
#include <vector>

#include "lib/numerics/run_stopped.h"

namespace talvex {

inline constexpr const char* kNoMemory = " Error allocating array";
inline constexpr std::size_t kMaxArrayBytes = std::size_t{1} << 30;

/// Zeros for a table whose size is a product of the run's counts. The operating system would grant
/// far more than the machine has, so a table above 1 GiB stops the run.
template <class Element>
std::vector<Element> largeArray(std::size_t size) {
  if (size > kMaxArrayBytes / sizeof(Element)) throw RunStopped(kNoMemory);
  return std::vector<Element>(size);
}

}  // namespace talvex
