/*
 * Thin wrappers over the C and C++ standard libraries for the environment, the date and the
 * clocks, with no state of their own.
 */
#include "lib/io/platform.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace talvex::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string dateAndTime() {
  const std::time_t now = std::time(nullptr);
  // Filled with zeros, so an empty string comes back if localtime gives null.
  std::array<char, 32> text{};
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text.data(), text.size(), "%a %b %e %H:%M:%S %Y", local);
  }
  return text.data();
}

double clockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace talvex::platform
