#include "lib/magnetic/magnetic_structure_factor.h"

#include <array>
#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/magnetic/moment_images.h"
#include "lib/magnetic/satellites.h"
#include "lib/numerics/complex_matrix.h"

namespace talvex {
namespace {

constexpr int kMagneticDiagnostics = 100;

/// The part of `f` that is perpendicular to the scattering vector `h`, which is what neutrons see.
ComplexVec3 MAGDOM(const CellShape& reciprocal, const Vec3& h, ComplexVec3 f) {
  const Vec3 along = reciprocal.toOrthogonal * h;
  const double squaredLength = SCALPR(along, along);
  const Complex parallel = f[0] * along[0] + f[1] * along[1] + f[2] * along[2];
  if (squaredLength > 0) addTo(f, -parallel / squaredLength, along);
  return f;
}

/// The direction of a moment, with its derivatives, at the image that an operator makes.
PolarDirection MAGSYMV(const MagneticOperator& op, const PolarDirection& direction) {
  return {op.spin * direction.unit, op.spin * direction.byTheta, op.spin * direction.byPhi};
}

/// The variable of any parameter of a magnetic atom.
int LMAGPR(const Atom& site, const MagneticAtom& atom, int species) {
  using namespace family;
  if (species < kFirstAnisotropic) return site.coordinates[species - kFirstCoordinate].variable;
  if (species < kScattering) {
    if (!site.anisotropic) return kNotRefined;
    return site.anisotropic->beta[species - kFirstAnisotropic].variable;
  }
  if (species == kScattering) return kNotRefined;
  if (species == kOccupancy) return site.occupancy.variable;
  if (species == kIsotropicB) return site.isotropicB.variable;
  return magneticParameter(atom, species).variable;
}

/// The magnetic structure factor F of one domain, a complex vector, and its derivatives by slot.
///
/// The wave u cos(2 pi k.L + psi) + v sin(2 pi k.L + psi) scatters at G - s k, for s = +1 and -1,
/// with the amplitude (u - i s v) exp(i s psi) / 2. When -k is equivalent to k the two satellites
/// coincide and leave u cos(psi) + v sin(psi), which the same sums give with s = 0.
class DomainSum {
 public:
  DomainSum(const Crystal& crystal, const MagneticStructure& structure, int source,
            int satelliteSign, VariableRange variables)
      : crystal_(crystal),
        structure_(structure),
        source_(source),
        sense_(structure.propagation.minusSeparate ? -satelliteSign : 0),
        variables_(variables) {}

  /// `keepAtomSums` keeps each atom's sum over its images, for `valueIn`.
  void evaluate(const Vec3& h, bool keepAtomSums = false) {
    value_ = {};
    derivatives_.assign(variables_.count, {});
    atomSums_.clear();
    for (const MagneticAtom& atom : structure_.atoms) addAtom(atom, h, keepAtomSums);
  }

  const ComplexVec3& value() const { return value_; }

  /// F at the latest h in another cell, from the atoms' sums over their images, which the cell
  /// does not change: only the form factors and temperature factors follow its sin(theta)/lambda.
  ComplexVec3 valueIn(const CellShape& reciprocal, const Vec3& h) const {
    ComplexVec3 value{};
    for (int i = 0; i < countOf(atomSums_); ++i) {
      const MagneticAtom& atom = structure_.atoms[i];
      const double occupancy = crystal_.atoms[atom.atom].occupancy.value;
      addTo(value, perOccupancy(atom, VCTMOD(reciprocal, h) / 2) * occupancy, atomSums_[i]);
    }
    return value;
  }
  const ComplexVec3& derivative(int slot) const { return derivatives_[slot]; }

 private:
  /// One atom's images, summed without the factors that they share.
  struct AtomSum {
    std::array<PolarDirection, 2> directions;
    std::array<bool, family::kLastAtomSpecies + 1> wanted{};
    ComplexVec3 value{};
    std::array<ComplexVec3, family::kLastAtomSpecies + 1> bySpecies{};

    template <class Vector>
    void add(int species, const Complex& factor, const Vector& v) {
      if (wanted[species]) addTo(bySpecies[species], factor, v);
    }
  };

  int slotOf(const MagneticAtom& atom, int species) const {
    return LMAGPR(crystal_.atoms[atom.atom], atom, species) - variables_.first;
  }

  /// What each unit of occupancy of `atom` scatters, at s = sin(theta)/lambda, for each unit of
  /// its sum over images.
  Complex perOccupancy(const MagneticAtom& atom, double s) const {
    const Atom& site = crystal_.atoms[atom.atom];
    return (sense_ == 0 ? 1.0 : 0.5) * kMagneticScatteringLength *
           std::exp(-site.isotropicB.value * s * s) *
           FORMFA(crystal_.factors, source_, *atom.formFactor, s);
  }

  void addAtom(const MagneticAtom& atom, const Vec3& h, bool keepAtomSum) {
    using namespace family;
    AtomSum sum;
    for (int a = 0; a < structure_.axisCount(); ++a) sum.directions[a] = atom.axes[a].direction();
    for (int species = 1; species <= kLastAtomSpecies && variables_.count > 0; ++species) {
      const int slot = slotOf(atom, species);
      sum.wanted[species] = slot >= 0 && slot < variables_.count;
    }
    for (const MomentImage& image : atom.images) addImage(atom, image, h, sum);

    if (keepAtomSum) atomSums_.push_back(sum.value);
    const Atom& site = crystal_.atoms[atom.atom];
    const double s = VCTMOD(crystal_.cell.reciprocal, h) / 2;
    const Complex perOccupancy = this->perOccupancy(atom, s);
    const Complex factor = perOccupancy * static_cast<double>(site.occupancy.value);
    addTo(value_, factor, sum.value);
    sum.add(kOccupancy, 1, sum.value);
    sum.add(kIsotropicB, -s * s, sum.value);
    for (int species = 1; species <= kLastAtomSpecies; ++species) {
      if (!sum.wanted[species]) continue;
      addTo(derivatives_[slotOf(atom, species)], species == kOccupancy ? perOccupancy : factor,
            sum.bySpecies[species]);
    }
  }

  void addImage(const MagneticAtom& atom, const MomentImage& image, const Vec3& h,
                AtomSum& sum) const {
    using namespace family;
    const Atom& site = crystal_.atoms[atom.atom];
    const MagneticOperator& op = structure_.symmetry.operators[image.op];
    const Vec3 seen = h * op.rotation;
    const double angle = kTwoPi * (SCALPR(seen, site.position()) + SCALPR(h, op.translation));
    const Complex geometric =
        image.weight * ANITF(site, seen) * Complex(std::cos(angle), std::sin(angle));

    const double psiPerDegree = op.negatesPhase ? -kRadiansPerDegree : kRadiansPerDegree;
    const double psi = psiPerDegree * atom.phases[image.sublattice].value;
    const double cosPsi = std::cos(psi), sinPsi = std::sin(psi);
    const Complex even = times(geometric, {cosPsi, sense_ * sinPsi});
    const Complex odd = times(geometric, {sinPsi, -sense_ * cosPsi});
    const double minorSign = op.negatesMinorAxis ? -1 : 1;
    const std::array<Complex, 2> wave = {even, minorSign * odd};
    const std::array<Complex, 2> waveByPsi = {-odd, minorSign * even};

    ComplexVec3 term{};
    for (int a = 0; a < structure_.axisCount(); ++a) {
      const auto [unit, byTheta, byPhi] = MAGSYMV(op, sum.directions[a]);
      const double moment = atom.axes[a].moment.value;
      addTo(term, moment * wave[a], unit);
      if (variables_.count == 0) continue;
      sum.add(momentSpecies(a), wave[a], unit);
      sum.add(thetaSpecies(a), moment * wave[a], byTheta);
      sum.add(phiSpecies(a), moment * wave[a], byPhi);
      sum.add(kFirstSublatticePhase + image.sublattice, psiPerDegree * moment * waveByPsi[a], unit);
    }
    addTo(sum.value, 1, term);
    if (variables_.count == 0) return;
    for (int i = 0; i < 3; ++i) sum.add(kFirstCoordinate + i, {0, kTwoPi * seen[i]}, term);
    const QuadraticProducts products = CELDER(seen);
    for (int i = 0; i < 6; ++i) sum.add(kFirstAnisotropic + i, -products[i], term);
  }

  const Crystal& crystal_;
  const MagneticStructure& structure_;
  int source_;
  int sense_;  ///< s
  VariableRange variables_;
  ComplexVec3 value_{};
  std::vector<ComplexVec3> derivatives_;
  std::vector<ComplexVec3> atomSums_;
};

void listVector(Listing& listing, std::string_view heading, int number, const ComplexVec3& v) {
  std::string line = std::string(heading) + field::I(number, 2) + field::X(4);
  for (const Complex& component : v) {
    line += field::F(component.real(), 8, 4) + field::F(component.imag(), 8, 4) + field::X(2);
  }
  listing.line(line);
}

}  // namespace

double FMCALC(const Crystal& crystal, const MagneticStructure& structure, int source, const Vec3& h,
              Listing& listing) {
  MagneticSfResults results;
  LMCALC(crystal, structure, source, h, {}, results, listing);
  return results.meanSquare;
}

std::vector<double> FMCALC(const Crystal& crystal, std::span<const CellShape> cells,
                           const MagneticStructure& structure, int source, const Vec3& h) {
  std::vector<double> meanSquares(cells.size(), 0.0);
  const PropagationVectors& propagation = structure.propagation;
  const std::optional<int> satelliteSign = MAGABS(crystal.symmetry, propagation, h);
  if (!satelliteSign) return meanSquares;
  const bool sameInAllDomains = structure.isFerromagnetic() && propagation.isZero;
  const std::vector<int>& domains = structure.symmetry.domains;
  DomainSum sum(crystal, structure, source, *satelliteSign, {});
  for (int d = 0; d < countOf(domains); ++d) {
    const int back = crystal.symmetry.operators[domains[d]].inverse;
    const Vec3 equivalent = h * propagation.rotationKeepingK(crystal.symmetry, back);
    if (d == 0 || !sameInAllDomains) sum.evaluate(equivalent, true);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const ComplexVec3 q = MAGDOM(cells[c], equivalent, sum.valueIn(cells[c], equivalent));
      meanSquares[c] += RSCALP(q, q) / countOf(domains);
    }
  }
  return meanSquares;
}

void LMCALC(const Crystal& crystal, const MagneticStructure& structure, int source, const Vec3& h,
            VariableRange atomVariables, MagneticSfResults& results, Listing& listing) {
  results.meanSquare = 0;
  results.derivativeTerms.assign(atomVariables.count, 0);
  const PropagationVectors& propagation = structure.propagation;
  const std::optional<int> satelliteSign = MAGABS(crystal.symmetry, propagation, h);
  if (!satelliteSign) return;

  // Another domain at h scatters as this one does at an equivalent of h. For a ferromagnet those
  // structure factors differ by a phase only.
  const bool sameInAllDomains = structure.isFerromagnetic() && propagation.isZero;
  const bool listed = listing.diagnosticLevel > kMagneticDiagnostics;
  const std::vector<int>& domains = structure.symmetry.domains;
  DomainSum sum(crystal, structure, source, *satelliteSign, atomVariables);
  for (int d = 0; d < countOf(domains); ++d) {
    const int back = crystal.symmetry.operators[domains[d]].inverse;
    const Vec3 equivalent = h * propagation.rotationKeepingK(crystal.symmetry, back);
    if (d == 0 || !sameInAllDomains) sum.evaluate(equivalent);
    const ComplexVec3 q = MAGDOM(crystal.cell.reciprocal, equivalent, sum.value());
    results.meanSquare += RSCALP(q, q) / countOf(domains);
    if (listed) listVector(listing, " Q for domain", d + 1, q);
    for (int slot = 0; slot < atomVariables.count; ++slot) {
      // Q is perpendicular to h already, so the derivative of F needs no projecting.
      results.derivativeTerms[slot] += RSCALP(q, sum.derivative(slot)) / countOf(domains);
      if (!listed) continue;
      listVector(listing, " dQ/dp for p=", slot + 1,
                 MAGDOM(crystal.cell.reciprocal, equivalent, sum.derivative(slot)));
    }
  }
  if (listing.diagnosticLevel < kMagneticDiagnostics) return;
  for (int slot = 0; slot < atomVariables.count; ++slot) {
    listing.line(" Fm*dFm/dp for p=" + field::I(slot + 1, 3) +
                 field::E(results.derivativeTerms[slot], 12, 4));
  }
}

}  // namespace talvex
