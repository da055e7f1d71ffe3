#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/derivative_check.h"
#include "support/whole_run.h"

namespace talvex {

/// `cards` with each number `number` that stands as a word of them written as `text` instead.
inline std::string withNumber(std::string cards, const std::string& number,
                              const std::string& text) {
  const std::string padded = " " + number;
  for (auto at = cards.find(padded); at != std::string::npos; at = cards.find(padded, at + 1)) {
    if (!std::isspace(cards[at + padded.size()])) continue;
    cards.replace(at + 1, number.size(), text);
  }
  return cards;
}

/// The calculated profile of every source of `cards`, one after the other, from a run that only
/// calculates.
inline std::vector<double> calculatedProfile(const std::string& cards) {
  runTalvex(withInstructions(cards, "I NCYC 0 PRIN 0 PRPR 2"));
  std::vector<double> profile;
  for (const auto& source : writtenProfiles()) {
    for (const ProfilePoint& point : source) profile.push_back(point.calculated);
  }
  return profile;
}

/// The calculated profile when each number `number` that stands as a word of `cards` is given
/// `value` instead.
inline std::vector<double> profileWith(const std::string& cards, const std::string& number,
                                       double value) {
  return calculatedProfile(withNumber(cards, number, std::to_string(value)));
}

/// One variable whose derivatives are checked.
struct VariedNumber {
  std::string section;  ///< whose L VARY card names the variable
  std::string variable;
  std::string number;  ///< its value on the cards, written so that it is found by its text
  double step;
  double tolerance = 0.002;
  /// The variable for each unit of the number on the card, where they differ.
  double variablePerCardUnit = 1;
};

/// `cards` in which "L VARY section" of `varied` names its variable, and those of the other
/// `sections` vary nothing.
inline std::string cardsVarying(std::string cards, const std::vector<std::string>& sections,
                                const VariedNumber& varied) {
  for (const std::string& section : sections) {
    cards = replaced(cards, "L VARY " + section,
                     section == varied.section ? "L VARY " + varied.variable : "Z");
  }
  return cards;
}

/// Whether the derivatives that a cycle of `cards` (with PDER 2) writes for the variable agree
/// with the differences of calculate-only profiles, to `varied.tolerance` of the largest.
inline testing::AssertionResult derivativesMatchDifferences(const std::string& cards,
                                                            const VariedNumber& varied) {
  const WholeRun run = runTalvex(cards);
  if (run.status != 0) return testing::AssertionFailure() << run.screen;
  double value = std::stod(varied.number);
  std::vector<double> analytic;
  std::istringstream file(readFile("run.der"));
  for (double x = 0, derivative = 0; file >> x >> derivative;) {
    analytic.push_back(derivative * varied.variablePerCardUnit);
  }
  return matchesDifferences(
      analytic, value, varied.step, [&] { return profileWith(cards, varied.number, value); },
      varied.tolerance);
}

/// Simulates noiseless counts from `cards` with nothing varied, then checks the derivatives of
/// each of `cases` against differences of calculate-only profiles.
inline void expectDerivativesMatchDifferences(const std::string& cards,
                                              const std::vector<std::string>& sections,
                                              std::span<const VariedNumber> cases) {
  simulateCounts(cardsVarying(cards, sections, {}), Noise::kNone);
  for (const VariedNumber& test : cases) {
    SCOPED_TRACE(test.variable);
    EXPECT_TRUE(derivativesMatchDifferences(cardsVarying(cards, sections, test), test));
  }
}

}  // namespace talvex
