#pragma once

#include "support/peak_bench.h"

namespace talvex {

/// The cards of a time-of-flight function, with every part of its shape in use.
inline PeakCards flightCards(int number) {
  PeakCards cards = {{3, 2, 0.6}, {7, 3, 2}, {7, 6, 5}, {5, 60, 25, 4}};
  const auto add = [&cards](const PeakCards& more) {
    cards.insert(cards.end(), more.begin(), more.end());
  };
  if (number != 1 && number != 6 && number != 8) add({{10, 0.5, 0.4, 0.2}});
  if (number == 3) add({{1, 0.003}});
  if (number == 4) add({{0, 0.8}});
  if (number == 4) cards[0] = {3, 3};
  if (number == 5) add({{0, 20, 6}, {0, 2, 4}, {0, 0.6}});
  if (number == 6) add({{10, 1, 0.8, 1.2, 0.3, -0.2, 0.5}});
  if (number == 8) add({{10, 1, 2, 1.5, 0.4, 0.3, 0.2}, {10, 0.5, 0.3, 0.8, 0.1, 0.2, 0.3}});
  if (number == 12) add({{5, 90, 40, 5}, {10, 1, 0.6, 0.1}});
  return cards;
}

}  // namespace talvex
