#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/lsq/constraint_lists.h"
#include "lib/magnetic/magnetic_structure.h"
#include "pf/peak_shape.h"
#include "pr/extraction/pawley_constraints.h"
#include "pr/model/corrections.h"

namespace talvex {

/// The word on the L REFI card.
enum class RefinementType { kUnknown, kRIET, kCAIL, kSAPS, kAPES, kRAPS, kPEWS, kLEBI, kDILS };

inline constexpr int kMaxReflections = 60000;

/// One reflection of one phase in one source.
struct Reflection {
  static constexpr int kNoLink = -1;

  Vec3 indices;
  int multiplicity = 1;
  int satelliteSign = 0;  ///< +1 at G + k, -1 at G - k, 0 for any other reflection
  Real position = 0;      ///< at set-up, when the window too is chosen once and for all
  Window window;

  Refinable intensity;                               ///< of a phase without a structure
  std::array<Refinable, kMaxOwnWidths> widths;       ///< of a SAPS or APES phase
  std::array<Real, kMaxOwnWidths> computedWidths{};  ///< what the peak coefficients would give
  /// In a DILS phase, the first source's reflection whose intensity this one shares.
  int link = kNoLink;
};

/// What a phase has in one source.
struct PhaseInSource {
  std::unique_ptr<PeakShape> shape;
  PeakFunctionTable peakFunction;
  PeakCentreParameters centre;
  Refinable temperatureFactor;
  PreferredOrientation texture;
  ExtinctionCorrection extinction;
  /// Its stretch of `Phase::reflections`, which is in order of position.
  int firstReflection = 0;
  int endReflection = 0;
};

struct Phase {
  RefinementType type = RefinementType::kUnknown;
  Crystal crystal;
  std::optional<MagneticStructure> magnetism;  ///< of a phase with Q cards
  Refinable scale{1};
  std::vector<Vec3> omittedReflections;
  std::vector<PhaseInSource> sources;
  std::vector<Reflection> reflections;  ///< those of the first source, then of the second ...
  /// No file gave this SAPS or APES phase its widths, so the first cycle only finds where to start.
  bool needsSeeding = false;
  GeometryConstraintLists geometry;
  PawleyConstraints pawley;
  SlackConstraintCounts slack;

  /// Does its list need more than whole numbers for the indices?
  bool hasFractionalIndices() const {
    return std::ranges::any_of(reflections,
                               [](const Reflection& r) { return !isWhole(r.indices, 1e-5); });
  }

  bool is(RefinementType other) const { return type == other; }

  /// Its intensities come from atoms.
  bool hasStructure() const { return is(RefinementType::kRIET) || is(RefinementType::kSAPS); }

  /// Its intensities may be least-squares variables.
  bool refinesIntensities() const { return is(RefinementType::kCAIL) || is(RefinementType::kAPES); }

  /// Its reflections may have widths of their own.
  bool refinesWidths() const { return is(RefinementType::kSAPS) || is(RefinementType::kAPES); }

  /// Its intensities are found outside the ordinary least squares.
  bool iteratesIntensities() const {
    return is(RefinementType::kLEBI) || is(RefinementType::kDILS);
  }
};

}  // namespace talvex
