#include "lib/crystal/structure_factor.h"

#include <algorithm>
#include <cstring>

#include "lib/numerics/phase_factor.h"

namespace talvex {
namespace {

/// One number for each operator that is kept.
using ByOperator = std::array<double, kMaxKeptOperators>;

/// A complex number as its real and imaginary parts, for arithmetic on both at once.
using Pair [[gnu::vector_size(2 * sizeof(double))]] = double;
static_assert(sizeof(Pair) == sizeof(Complex));

/// The terms T exp(i phi) of the images of one atom.
using ImageTerms = std::array<Complex, kMaxKeptOperators>;

/// The sum of T exp(i phi) over the images of one atom, with its derivatives by position.
struct ImageSums {
  Complex value;
  std::array<Complex, 3> byCoordinate{};
};

/// All about one reflection that the atoms share.
class ReflectionTerms {
 public:
  ReflectionTerms(const Crystal& crystal, int source, const Vec3& h)
      : crystal_(crystal),
        source_(source),
        sSquared_(SCLPRD(crystal.cell.reciprocal, h, h) / 4),
        s_(std::sqrt(sSquared_)) {
    for (const SymmetryOperator& op : crystal.symmetry.operators) {
      const Vec3 rotated = h * op.rotation;
      for (int i = 0; i < 3; ++i) indices_[i][imageCount_] = rotated[i];
      phases_[imageCount_++] = SCALPR(op.translation, h);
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

  /// The derivative of the atom's scattering factor with respect to s^2.
  Complex scatteringSlope(const Atom& atom) {
    std::optional<double>& known = slopes_[atom.factor];
    if (!known) known = factorCurveSlope(crystal_.factors, source_, atom.factor, s_);
    return crystal_.factors.bySource[source_][atom.factor].multiplier.value * *known;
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

  /// Valid until the next atom's are asked for.
  const ImageTerms& imageTerms(const Atom& atom) {
    const Vec3 position = atom.position();
    for (int image = 0; image < imageCount_; ++image) {
      const Complex wave = phaseFactor(SCALPR(position, indicesOf(image)) + phases_[image]);
      // Stored part by part, or the compiler does not take two images at a time.
      terms_[image].real(wave.real());
      terms_[image].imag(wave.imag());
    }
    for (int image = 0; atom.anisotropic && image < imageCount_; ++image) {
      terms_[image] *= ANITF(atom, indicesOf(image));
    }
    return terms_;
  }

  ImageSums imageSums(const ImageTerms& terms) const {
    // Each complex sum is spelled out as a pair, or the compiler takes the parts one at a time.
    // The arithmetic is the same, part for part.
    Pair value{};
    std::array<Pair, 3> byCoordinate{};
    for (int image = 0; image < imageCount_; ++image) {
      Pair term;
      std::memcpy(&term, &terms[image], sizeof term);
      value += term;
      for (int i = 0; i < 3; ++i) byCoordinate[i] += indices_[i][image] * term;
    }
    ImageSums sums;
    sums.value = {value[0], value[1]};
    for (int i = 0; i < 3; ++i) {
      sums.byCoordinate[i] = {-kTwoPi * byCoordinate[i][1], kTwoPi * byCoordinate[i][0]};
    }
    return sums;
  }

  /// The derivatives of the sum with respect to the anisotropic temperature factor.
  std::array<Complex, 6> byBeta(const ImageTerms& terms) const {
    std::array<Complex, 6> sums{};
    for (int image = 0; image < imageCount_; ++image) {
      const QuadraticProducts quadratic = CELDER(indicesOf(image));
      for (int i = 0; i < 6; ++i) sums[i] -= quadratic[i] * terms[image];
    }
    return sums;
  }

 private:
  Vec3 indicesOf(int image) const {
    return {indices_[0][image], indices_[1][image], indices_[2][image]};
  }

  const Crystal& crystal_;
  int source_;
  double sSquared_;
  double s_;
  int imageCount_ = 0;
  std::array<ByOperator, 3> indices_;  ///< as the image under each operator sees them
  ByOperator phases_;                  ///< from the operators' translations, in cycles
  ImageTerms terms_;
  std::array<std::optional<double>, kMaxScatteringFactors> curves_;
  std::array<std::optional<double>, kMaxScatteringFactors> slopes_;
};

void addAtom(ReflectionTerms& terms, const Atom& atom, bool ownsScattering, VariableRange variables,
             NuclearSfResults& results, Complex& bySSquared) {
  const auto store = [&](int variable, Complex factor, Complex sum) {
    const int slot = variable - variables.first;
    if (slot < 0 || slot >= variables.count) return;
    results.derivatives[slot] = times(factor, terms.overGroup(sum));
  };
  const ImageTerms& images = terms.imageTerms(atom);
  const ImageSums sums = terms.imageSums(images);
  const double weight = terms.weight(atom);
  const double occupancy = atom.occupancy.value;
  const Complex fullyOccupied = weight * terms.scatteringFactor(atom);
  const Complex amplitude = occupancy * fullyOccupied;
  results.value += times(amplitude, terms.overGroup(sums.value));
  const Complex amplitudeBySSquared = occupancy * weight * terms.scatteringSlope(atom) -
                                      static_cast<double>(atom.isotropicB.value) * amplitude;
  bySSquared += times(amplitudeBySSquared, terms.overGroup(sums.value));

  for (int i = 0; i < 3; ++i) store(atom.coordinates[i].variable, amplitude, sums.byCoordinate[i]);
  if (atom.anisotropic) {
    const std::array<Complex, 6> byBeta = terms.byBeta(images);
    for (int i = 0; i < 6; ++i) store(atom.anisotropic->beta[i].variable, amplitude, byBeta[i]);
  }
  if (ownsScattering) {
    store(atom.scatteringVariable, weight * occupancy * terms.curve(atom), sums.value);
  }
  store(atom.occupancy.variable, fullyOccupied, sums.value);
  store(atom.isotropicB.variable, -terms.sSquared() * amplitude, sums.value);
}

/// From the derivatives of F, those of |F|; all 0 where F is.
void findModulusDerivatives(NuclearSfResults& results) {
  if (results.modulus == 0) return;
  const Complex direction = results.value / results.modulus;
  for (int slot = 0; slot < countOf(results.derivatives); ++slot) {
    const Complex& derivative = results.derivatives[slot];
    results.modulusDerivatives[slot] =
        direction.real() * derivative.real() + direction.imag() * derivative.imag();
  }
}

}  // namespace

Complex FCALC(const Crystal& crystal, int source, const Vec3& h) {
  // The centring enters only as a multiplicity, which is right only where it does not cancel.
  if (LATABS(crystal.symmetry, h)) return 0;
  ReflectionTerms terms(crystal, source, h);
  Complex total;
  for (const Atom& atom : crystal.atoms) {
    const Complex sum = terms.imageSums(terms.imageTerms(atom)).value;
    total += atom.occupancy.value * terms.weight(atom) * terms.scatteringFactor(atom) *
             terms.overGroup(sum);
  }
  return total;
}

void LFCALC(const Crystal& crystal, int source, const Vec3& h, VariableRange atomVariables,
            NuclearSfResults& results) {
  results.value = 0;
  results.modulus = 0;
  results.modulusBySSquared = 0;
  results.derivatives.assign(atomVariables.count, Complex());
  results.modulusDerivatives.assign(atomVariables.count, 0);
  if (LATABS(crystal.symmetry, h)) return;

  ReflectionTerms terms(crystal, source, h);
  Complex bySSquared;
  for (const Atom& atom : crystal.atoms) {
    addAtom(terms, atom, source == 0, atomVariables, results, bySSquared);
  }

  results.modulus = std::sqrt(std::norm(results.value));
  if (results.modulus != 0) {
    results.modulusBySSquared =
        (results.value.real() * bySSquared.real() + results.value.imag() * bySSquared.imag()) /
        results.modulus;
  }
  findModulusDerivatives(results);
}

bool sameScattering(const FormFactorTables& factors, int source, int other) {
  const auto& first = factors.bySource.at(source);
  const auto& second = factors.bySource.at(other);
  const auto alike = [](const ScatteringFactor& a, const ScatteringFactor& b) {
    return a.form == b.form && a.multiplier.value == b.multiplier.value && a.values == b.values &&
           a.abscissae == b.abscissae && a.hasAnomalous == b.hasAnomalous &&
           a.anomalous == b.anomalous;
  };
  return std::ranges::equal(first, second, alike);
}

void dropScatteringDerivatives(const Crystal& crystal, VariableRange atomVariables,
                               NuclearSfResults& results) {
  for (const Atom& atom : crystal.atoms) {
    const int slot = atom.scatteringVariable - atomVariables.first;
    if (slot >= 0 && slot < atomVariables.count) results.derivatives[slot] = Complex();
  }
  findModulusDerivatives(results);
}

}  // namespace talvex
