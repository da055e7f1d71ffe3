#pragma once

#include <sstream>
#include <string>

#include "lib/io/listing.h"

namespace talvex {

/// Text output that is kept for a test to look at.
struct CapturedText final : TextOutput {
  void line(std::string_view next = {}) override { (text += next) += '\n'; }

  std::string text;
};

/// A terminal that gives prepared answers, and a listing that is kept in memory.
struct ScriptedConsole {
  explicit ScriptedConsole(const std::string& answers = "") : keyboard(answers) {
    listing.writeTo(page);
  }

  const std::string& listed() const { return page.text; }
  std::string shown() const { return screen.str(); }

  std::istringstream keyboard;
  std::ostringstream screen;
  Terminal terminal{keyboard, screen};
  CapturedText page;
  Listing listing{terminal};
};

}  // namespace talvex
