#pragma once

#include <random>
#include <string>
#include <vector>

namespace talvex {

/// Changes an input by whole numbers, words and cards. Few changes of single bytes get past the
/// card readers, and so they would seldom reach the refinement.
class Mutator {
 public:
  Mutator(const std::string& input, unsigned seed);

  void mutate();

  /// Takes a word, a card or a few lines from another input.
  void borrowFrom(const std::string& input);

  std::string text() const;

 private:
  using Pieces = std::vector<std::string>;

  int below(std::size_t count) { return static_cast<int>(random_() % count); }

  /// One of the pieces, and one that is `wanted` if so many tries find it.
  template <class Test>
  Pieces::iterator any(Pieces& pieces, Test wanted, int tries = 30);
  Pieces::iterator anyLine(Pieces& lines);

  void changeNumber(std::string& line);
  void takeWord(std::string& line, const std::string& donor);
  void dropWord(std::string& line);
  void place(const std::string& card);

  Pieces lines_;
  std::mt19937 random_;
};

}  // namespace talvex
