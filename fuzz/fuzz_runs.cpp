// The libFuzzer target. Each input is one whole run, laid out as support/packed_run.h describes.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "mutator.h"
#include "support/packed_run.h"

namespace {

/// Most of the inputs that libFuzzer keeps stop at a faulty card, while a fault in the arithmetic
/// may need several odd numbers, none of which reaches new code. So most changes build on the
/// latest input whose refinement completed.
std::string latestRefined;

talvex::Mutator mutatorFor(const std::uint8_t* data, std::size_t size, unsigned seed) {
  const bool afresh = latestRefined.empty() || seed % 8 == 0;
  return {afresh ? std::string(data, data + size) : latestRefined, seed};
}

std::size_t deliver(const std::string& text, std::uint8_t* data, std::size_t room) {
  return std::copy_n(text.begin(), std::min(text.size(), room), data) - data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(data, data + size);
  const talvex::Verdict verdict = talvex::judged(talvex::unpacked(input));
  if (!verdict.fault.empty()) {
    std::cerr << verdict.screen << "\nFAULT: " << verdict.fault << '\n';
    std::abort();
  }
  // Idle cards would pile up, and take most of the changes.
  if (verdict.wroteNewCards() && !verdict.said("has no effect")) latestRefined = input;
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t room, unsigned seed) {
  talvex::Mutator mutator = mutatorFor(data, size, seed);
  mutator.mutate();
  return deliver(mutator.text(), data, room);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data, std::size_t size,
                                                 const std::uint8_t* other, std::size_t otherSize,
                                                 std::uint8_t* result, std::size_t room,
                                                 unsigned seed) {
  talvex::Mutator mutator = mutatorFor(data, size, seed);
  mutator.borrowFrom({other, other + otherSize});
  return deliver(mutator.text(), result, room);
}
