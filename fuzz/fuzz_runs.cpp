// The libFuzzer target. Each input is one whole run, laid out as support/packed_run.h describes.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "support/packed_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const talvex::Verdict verdict = talvex::judged(talvex::unpacked({data, data + size}));
  if (verdict.fault.empty()) return 0;
  std::cerr << verdict.screen << "\nFAULT: " << verdict.fault << '\n';
  std::abort();
}
