#pragma once

#include <string>

#include "lib/numerics/run_stopped.h"

namespace talvex {

/// The message with which `action` stops the run, or "did not stop".
template <class Action>
std::string stopMessage(Action action) {
  try {
    action();
  } catch (const RunStopped& stop) {
    return stop.what();
  }
  return "did not stop";
}

}  // namespace talvex
