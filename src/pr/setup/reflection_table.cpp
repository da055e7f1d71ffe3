// The table of the reflections that a run is going to use.

#include <cmath>
#include <complex>

#include "lib/crystal/reflection_generator.h"
#include "lib/crystal/structure_factor.h"
#include "lib/io/fields.h"
#include "lib/magnetic/magnetic_structure_factor.h"
#include "pr/setup/reflection_list.h"

namespace talvex {
namespace {

using field::F;
using field::I;
using field::X;

/// A fixed-point field that gives up decimals rather than touch its neighbour or turn to asterisks,
/// as the squares of X-ray structure factors would.
std::string shownIn(double value, int width, int decimals) {
  while (decimals > 0 && F(value, width, decimals)[0] != ' ') --decimals;
  // At 9 wide and 3 decimals, 123456.789 needs ten characters. At 2 decimals it fills all nine and
  // would touch the column before it, so it is shown as 123456.8 behind a blank. With no decimals
  // left the field is returned as it is, full or not.
  return F(value, width, decimals);
}

/// What turns multiplicity times F squared into the area of a peak, but for the scale.
double lorentzFactor(const Source& source, const CellParameters& cell, double position, double d) {
  // For neutrons the position is a full scattering angle in degrees, hence the halving: at 90 the
  // factor is 1 / (sin 45 * sin 90), about 1.414. Time of flight uses d alone, to the fourth
  // power.
  switch (source.instrument.type) {
    case SourceType::kTimeOfFlight:
      return square(square(d));
    case SourceType::kNeutron:
      return 1 / (std::sin(RADIAN(position / 2)) * std::sin(RADIAN(position)));
    case SourceType::kLabXray:
      return TTHMLX(source.monochromator).at(position).factor * square(cell.reciprocal.volume);
    default:
      return 1;
  }
}

// Holds references into the run and so must not outlive it. The heading and the rows are built
// apart but share one column layout: a width changed in one has to be changed in the other.
class ReflectionTable {
 public:
  ReflectionTable(const Run& run, int phase, int source)
      : listing_(run.listing),
        phase_(run.phases[phase]),
        source_(run.sources[source]),
        sourceIndex_(source),
        fractional_(phase_.hasFractionalIndices()),
        marksAbsences_(run.sources[0].reflectionInput < 0 || source_.reflectionInput < 0) {}

  std::string heading() const {
    std::string text;
    if (phase_.hasStructure()) {
      const double modulus = std::abs(FCALC(phase_.crystal, sourceIndex_, Vec3()));
      text = "\n\nFor source" + I(sourceIndex_ + 1, 3) + ":   Nuclear F(0,0,0)   is   " +
             F(modulus, 10, 2) + "\n        F(0,0,0)^2 is " + F(square(modulus), 12, 2) + "\n\n\n";
    }
    // Fractional indices take six characters where whole ones take four, so the letters over them
    // move two further apart.
    const std::string wider = X(phase_.magnetism && fractional_ ? 2 : 0);
    text += "For source: " + I(sourceIndex_ + 1, 3) +
            "\n\n Reflections to be used:\n Serial  h   " + wider + "k   " + wider + "l  " + wider +
            "  Argument  D-spacing M";
    if (phase_.magnetism) return text + X(3) + "    F*F   " + X(6) + "Q*Q        Intensity";
    return text + X(7) + "F = A + iB" + X(5) + "F*F     Intensity";
  }

  std::string row(int number) const {
    const Reflection& reflection = phase_.reflections[number];
    const double d = 1 / VCTMOD(phase_.crystal.cell.reciprocal, reflection.indices);
    // Satellites are left unstarred: the symmetry test is made for reflections with a
    // satelliteSign of 0 alone, and then if this source or the first one has a negative input
    // type.
    const bool absent = marksAbsences_ && reflection.satelliteSign == 0 &&
                        ISPABS(phase_.crystal.symmetry, reflection.indices);
    const int serial = number + 1;
    const std::string start =
        " " + I(serial, phase_.hasStructure() || serial > 9999 ? 5 : 4) + (absent ? "*" : " ");
    const std::string indices = indicesOf(reflection);
    if (phase_.hasStructure()) {
      return start + indices + F(reflection.position, 12, 3) + F(d, 10, 5) +
             I(reflection.multiplicity, 3) + structureColumns(reflection, d);
    }
    return start + (fractional_ ? indices : " " + indices + X(3)) + F(reflection.position, 12, 3) +
           " " + F(d, 10, 5) + " " + I(reflection.multiplicity, 3);
  }

 private:
  std::string indicesOf(const Reflection& reflection) const {
    std::string text;
    for (const double h : reflection.indices) text += fractional_ ? F(h, 6, 2) : I(rounded(h), 4);
    return text;
  }

  std::string structureColumns(const Reflection& reflection, double d) const {
    const Crystal& crystal = phase_.crystal;
    const Vec3& h = reflection.indices;
    // A reflection that LATABS picks out gets F = 0 without a call of FCALC; its magnetic part is
    // still worked out below.
    const Complex f = LATABS(crystal.symmetry, h) ? Complex() : FCALC(crystal, sourceIndex_, h);
    const double weight =
        reflection.multiplicity * lorentzFactor(source_, crystal.cell, reflection.position, d);
    if (phase_.magnetism) {
      const double q2 = source_.instrument.usesNeutrons()
                            ? FMCALC(crystal, *phase_.magnetism, sourceIndex_, h, listing_)
                            : 0;
      // The nuclear and magnetic parts add as squares, not as amplitudes: with F*F = 4, Q*Q = 1
      // and a weight of 10 the intensity is 50.
      return X(3) + shownIn(std::norm(f), 9, 3) + X(3) + shownIn(q2, 9, 3) + X(3) +
             shownIn(weight * (std::norm(f) + q2), 12, 2);
    }
    return shownIn(f.real(), 9, 3) + shownIn(f.imag(), 9, 3) + shownIn(std::norm(f), 9, 3) +
           shownIn(weight * std::norm(f), 12, 3);
  }

  Listing& listing_;
  const Phase& phase_;
  const Source& source_;
  int sourceIndex_;
  bool fractional_;
  bool marksAbsences_;
};

}  // namespace

void REFOUT(const Run& run, int phase, int source) {
  if (run.control.print.reflections <= 0) return;
  const ReflectionTable table(run, phase, source);
  run.listing.line(table.heading());
  const PhaseInSource& pair = run.phases[phase].sources[source];
  // The range is half open, and an empty one leaves a heading without rows. The numbers index the
  // phase's whole list, so a source whose first reflection is 40 starts at serial 41.
  for (int r = pair.firstReflection; r < pair.endReflection; ++r) run.listing.line(table.row(r));
}

}  // namespace talvex
