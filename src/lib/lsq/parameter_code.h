#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lib/io/listing.h"

namespace talvex {

/// The name of a refinable parameter. Every field counts from 1, and 0 stands for "any".
/// A phase's own parameters have source 1; a source's own have phase 1.
struct ParameterCode {
  int family = 0;
  int genus = 0;
  int species = 0;
  int phase = 0;
  int source = 0;

  friend auto operator<=>(const ParameterCode&, const ParameterCode&) = default;
};

/// The families, with the genera and species of each.
namespace family {

inline constexpr int kPhase = 1;       ///< its one genus is 1
inline constexpr int kAtom = 2;        ///< the genus is the atom's number
inline constexpr int kPeak = 3;        ///< the species is the coefficient's number
inline constexpr int kReflection = 4;  ///< the species is the reflection's number
inline constexpr int kReserved = 5;
inline constexpr int kSource = 6;

enum PhaseSpecies {
  kTemperatureFactor = 1,
  kFirstCellProduct = 2,
  kExtinction = 8,
  kPreferredOrientation = 9,
  kPhaseScale = 10,
  kFirstPropagation = 11,
  kLastPhaseSpecies = 13,
};
enum AtomSpecies {
  kFirstCoordinate = 1,
  kFirstAnisotropic = 4,
  kScattering = 10,
  kOccupancy = 11,
  kIsotropicB = 12,
  kFirstSublatticePhase = 13,
  kFirstMomentAngle = 17,
  kFirstMoment = 21,
  kLastAtomSpecies = 22,
};
enum PeakGenus { kZeroPoint = 1, kPeakCentre = 2, kFirstShapeParameter = 3 };
enum ReflectionGenus { kIntensity = 1, kFirstWidth = 2, kSecondWidth = 3 };
enum SourceGenus { kScaleGenus = 1, kAbsorption = 2, kBackground = 3 };
enum ScaleSpecies { kSourceScale = 1, kMonochromator = 2 };

}  // namespace family

/// True when no field is 0.
bool KWHOLE(const ParameterCode& code);

/// True when the two codes can name the same parameter.
bool KSAME(const ParameterCode& a, const ParameterCode& b);

/// Packs several small integers into one, as the digits of a number in mixed radix.
class NPACK {
 public:
  /// The largest value of each field; a negative one allows that magnitude with either sign.
  explicit NPACK(std::vector<int> maxima);

  /// Packs the leading fields. One that is out of range is a counted input error.
  std::optional<std::int64_t> pack(std::span<const int> fields, Listing& listing) const;

  /// The `count` fields that were packed.
  std::vector<int> unpack(std::int64_t packed, int count) const;

 private:
  std::int64_t offset(int field) const;
  std::int64_t radix(int field) const;
  void checkFieldCount(int count) const;

  std::vector<int> maxima_;
};

/// A code as one integer. A field beyond the run's range gives none, and a counted input error.
std::optional<std::int64_t> KPAK(const NPACK& packing, const ParameterCode& code, Listing& listing);

/// The code that KPAK packed.
ParameterCode KUNPAK(const NPACK& packing, std::int64_t packed);

/// The code, in phase 1 and source 1, of a packed family, genus and species.
ParameterCode PUNPAK(const NPACK& packing, std::int64_t packed);

}  // namespace talvex
