#pragma once

#include <array>
#include <map>
#include <span>
#include <string>

#include "pr/run.h"

namespace talvex {

/// Reads or generates the reflections of a phase in a source, and appends them to its list.
void INRFPD(Run& run, int phase, int source);

/// Does a phase read its reflections from a file under this reflection-input type?
bool readsReflectionFile(const Phase& phase, int reflectionInput);

/// What the reflection list of a phase in a source shares with the file that it was read from,
/// which only that list may replace.
std::string reflectionListOf(int phase, int source);

/// Lists them, if the PRFC item asks for it.
void REFOUT(const Run& run, int phase, int source);

/// The reflections of a phase in one source.
std::span<const Reflection> reflectionsIn(const Phase& phase, int source);

/// How many widths of its own each reflection of a phase has in a source.
int ownWidthCount(const Phase& phase, int source);

/// Finds reflections by their indices.
class ReflectionFinder {
 public:
  /// Notes that `indices` belong to reflection `number`. False if they are already taken.
  bool add(const Vec3& indices, int number);

  /// The number of the reflection that has these indices; `Reflection::kNoLink`, with a line on the
  /// listing, if there is none.
  int GETKNO(const Vec3& indices, Listing& listing) const;

 private:
  using Key = std::array<double, 3>;
  static Key keyOf(const Vec3& indices);

  std::map<Key, int> numbers_;
};

}  // namespace talvex
