#include "lib/crystal/structure_factor.h"

namespace talvex {
namespace {

/// A reflection as the images of the atoms under one operator see it.
struct RotatedReflection {
  Vec3 indices;
  double phase = 0;  ///< from the operator's translation, in cycles
};

/// The sum of T exp(i phi) over the images of one atom, with its derivatives.
struct ImageSums {
  Complex value;
  std::array<Complex, 3> byCoordinate{};
  std::array<Complex, 6> byBeta{};
};

/// All about one reflection that the atoms share.
class ReflectionTerms {
 public:
  ReflectionTerms(const Crystal& crystal, int source, const Vec3& h)
      : crystal_(crystal),
        source_(source),
        sSquared_(SCLPRD(crystal.cell.reciprocal, h, h) / 4),
        s_(std::sqrt(sSquared_)) {
    rotated_.reserve(crystal.symmetry.operators.size());
    for (const SymmetryOperator& op : crystal.symmetry.operators) {
      rotated_.push_back({h * op.rotation, SCALPR(op.translation, h)});
    }
  }

  /// (sin(theta)/lambda)^2.
  double sSquared() const { return sSquared_; }

  /// The derivative of the atom's scattering factor with respect to its multiplier.
  double curve(const Atom& atom) {
    std::optional<double>& known = curves_[atom.factor];
    if (!known) known = factorCurve(crystal_.factors, source_, atom.factor, s_);
    return *known;
  }

  Complex scatteringFactor(const Atom& atom) {
    return crystal_.factors.bySource[source_][atom.factor].valueFor(curve(atom));
  }

  /// The atom's isotropic temperature factor times its share of a general position.
  double weight(const Atom& atom) const {
    return std::exp(-atom.isotropicB.value * sSquared_) * atom.fractionalMultiplicity;
  }

  /// A sum over the kept operators made into one over the whole group. The inversion adds the
  /// complex conjugate of each term, which must happen before a complex factor multiplies it.
  Complex overGroup(Complex sum) const {
    return crystal_.symmetry.centric ? Complex(2 * sum.real()) : sum;
  }

  /// Hands `use` the indices and the term T exp(i phi) of each image of the atom.
  template <class Use>
  void forEachImage(const Atom& atom, Use use) const {
    const Vec3 position = atom.position();
    for (const RotatedReflection& image : rotated_) {
      const double phi = kTwoPi * (SCALPR(position, image.indices) + image.phase);
      const Complex wave(std::cos(phi), std::sin(phi));
      use(image.indices, atom.anisotropic ? ANITF(atom, image.indices) * wave : wave);
    }
  }

 private:
  const Crystal& crystal_;
  int source_;
  double sSquared_;
  double s_;
  std::vector<RotatedReflection> rotated_;
  std::array<std::optional<double>, kMaxScatteringFactors> curves_;
};

ImageSums imageSums(const ReflectionTerms& terms, const Atom& atom) {
  ImageSums sums;
  terms.forEachImage(atom, [&](const Vec3& h, Complex term) {
    sums.value += term;
    const Complex byPhase(-kTwoPi * term.imag(), kTwoPi * term.real());
    for (int i = 0; i < 3; ++i) sums.byCoordinate[i] += h[i] * byPhase;
    if (!atom.anisotropic) return;
    const QuadraticProducts quadratic = CELDER(h);
    for (int i = 0; i < 6; ++i) sums.byBeta[i] -= quadratic[i] * term;
  });
  return sums;
}

void addAtom(ReflectionTerms& terms, const Atom& atom, bool ownsScattering, VariableRange variables,
             NuclearSfResults& results) {
  const auto store = [&](int variable, Complex factor, Complex sum) {
    const int slot = variable - variables.first;
    if (slot < 0 || slot >= variables.count) return;
    results.derivatives[slot] = factor * terms.overGroup(sum);
  };
  const ImageSums sums = imageSums(terms, atom);
  const double weight = terms.weight(atom);
  const double occupancy = atom.occupancy.value;
  const Complex fullyOccupied = weight * terms.scatteringFactor(atom);
  const Complex amplitude = occupancy * fullyOccupied;
  results.value += amplitude * terms.overGroup(sums.value);

  for (int i = 0; i < 3; ++i) store(atom.coordinates[i].variable, amplitude, sums.byCoordinate[i]);
  if (atom.anisotropic) {
    for (int i = 0; i < 6; ++i)
      store(atom.anisotropic->beta[i].variable, amplitude, sums.byBeta[i]);
  }
  if (ownsScattering) {
    store(atom.scatteringVariable, weight * occupancy * terms.curve(atom), sums.value);
  }
  store(atom.occupancy.variable, fullyOccupied, sums.value);
  store(atom.isotropicB.variable, -terms.sSquared() * amplitude, sums.value);
}

}  // namespace

Complex FCALC(const Crystal& crystal, int source, const Vec3& h) {
  // The centring enters only as a multiplicity, which is right only where it does not cancel.
  if (LATABS(crystal.symmetry, h)) return 0;
  ReflectionTerms terms(crystal, source, h);
  Complex total;
  for (const Atom& atom : crystal.atoms) {
    Complex sum;
    terms.forEachImage(atom, [&sum](const Vec3&, Complex term) { sum += term; });
    total += atom.occupancy.value * terms.weight(atom) * terms.scatteringFactor(atom) *
             terms.overGroup(sum);
  }
  return total;
}

void LFCALC(const Crystal& crystal, int source, const Vec3& h, VariableRange atomVariables,
            NuclearSfResults& results) {
  results.value = 0;
  results.modulus = 0;
  results.derivatives.assign(atomVariables.count, Complex());
  results.modulusDerivatives.assign(atomVariables.count, 0);
  if (LATABS(crystal.symmetry, h)) return;

  ReflectionTerms terms(crystal, source, h);
  for (const Atom& atom : crystal.atoms) addAtom(terms, atom, source == 0, atomVariables, results);

  results.modulus = std::sqrt(std::norm(results.value));
  if (results.modulus == 0) return;
  const Complex direction = results.value / results.modulus;
  for (int slot = 0; slot < atomVariables.count; ++slot) {
    const Complex& derivative = results.derivatives[slot];
    results.modulusDerivatives[slot] =
        direction.real() * derivative.real() + direction.imag() * derivative.imag();
  }
}

}  // namespace talvex
