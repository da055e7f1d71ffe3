// The powder pattern from the reflection list and FMCALC, against a plain sum over the moments.

#include <gtest/gtest.h>

#include <random>

#include "lib/io/fields.h"
#include "lib/magnetic/magnetic_structure_factor.h"
#include "lib/magnetic/satellites.h"
#include "lib/numerics/complex_matrix.h"
#include "magnetic_fixture.h"

namespace talvex {
namespace {

constexpr double kLargestDStar = 0.62;

/// Lines, smeared enough to forgive rounding but not a line in the wrong place.
struct Pattern {
  // The last point is at 0.56, six widths below the cutoff, where a line has faded to exp(-36). A
  // line that rounding puts on either side of the cutoff therefore changes nothing. The other
  // limit drops the origin, which has no direction of scattering.
  void add(double dStar, double intensity) {
    if (dStar < 1e-6 || dStar > kLargestDStar) return;
    for (int i = 0; i < countOf(points); ++i) {
      points[i] += intensity * std::exp(-square((dStar - 0.01 * i) / 0.01));
    }
  }

  std::array<double, 57> points{};
};

testing::AssertionResult same(const Pattern& found, const Pattern& wanted) {
  // The absolute part keeps the comparison meaningful when the wanted pattern is empty or very
  // weak.
  const double tolerance = 1e-4 * std::ranges::max(wanted.points) + 1e-4;
  for (int i = 0; i < countOf(found.points); ++i) {
    if (std::abs(found.points[i] - wanted.points[i]) <= tolerance) continue;
    return testing::AssertionFailure()
           << found.points[i] << " instead of " << wanted.points[i] << " at d* = " << 0.01 * i;
  }
  return testing::AssertionSuccess();
}

/// The sum of `intensity` over the reflection list that a run would have.
template <class Intensity>
Pattern overList(MagneticPhase& phase, const PropagationVectors& propagation, Intensity intensity) {
  const CellParameters& cell = phase.crystal.cell;
  Listing& listing = phase.console.listing;
  const ConfigurationalSymmetry symmetry = SUBSYM(phase.crystal, propagation, phase.cards, listing);
  Pattern pattern;
  for (const auto& [h, multiplicity] :
       GENMAG(symmetry, cell, propagation.k(), kLargestDStar / 2, phase.cards, listing)) {
    pattern.add(VCTMOD(cell.reciprocal, h), multiplicity * intensity(h));
  }
  return pattern;
}

/// The same over every G + k and G - k; points that are both count once.
template <class Intensity>
Pattern overSphere(const Crystal& crystal, const Vec3& k, Intensity intensity) {
  // LATABS is true for what is not a point of the reciprocal lattice, centring included. With k =
  // (0, 0, 0.5), 2k is a point of a primitive lattice, so G + k and G - k are the same set and one
  // sign is enough; in a body-centred lattice (0, 0, 1) is absent and both signs count.
  const bool coincide = !LATABS(crystal.symmetry, 2 * k);
  Pattern pattern;
  for (int n = 0; n < 11 * 11 * 11; ++n) {
    // The indices run from -5 to 5. An index of G can reach 0.62 times the cell edge plus the
    // component of k, so a longer edge or a larger k may need a larger box.
    const Vec3 g(n % 11 - 5, n / 11 % 11 - 5, n / 121 - 5);
    if (LATABS(crystal.symmetry, g)) continue;
    for (const int sign : {-1, 1}) {
      const double dStar = VCTMOD(crystal.cell.reciprocal, g + sign * k);
      if (dStar > kLargestDStar || (coincide && sign > 0)) continue;
      pattern.add(dStar, intensity(g + sign * k));
    }
  }
  return pattern;
}

/// At r + L the moment is u cos(2 pi k.L + psi) + v sin(2 pi k.L + psi).
struct Moment {
  // The position is fractional, while u and v are along orthogonal axes. Without v the moment is a
  // plain cosine wave.
  Vec3 r, u, v = {};
  double psi = 0;

  Vec3 at(double angle) const {
    return std::cos(angle + RADIAN(psi)) * u + std::sin(angle + RADIAN(psi)) * v;
  }
};

/// `moments` has one entry for each atom of a primitive cell.
double plainSum(const Crystal& crystal, const std::vector<Moment>& moments, const Vec3& k,
                const Vec3& h) {
  std::array<Complex, 3> f{};
  for (const Moment& m : moments) {
    const Complex phase = std::polar(0.5, kTwoPi * SCALPR(h, m.r));
    for (const int sign : {-1, 1}) {
      if (LATABS(crystal.symmetry, h + sign * k)) continue;
      for (int i = 0; i < 3; ++i) f[i] += phase * Complex(m.at(0)[i], -sign * m.at(kPi / 2)[i]);
    }
  }
  Vec3 e = crystal.cell.reciprocal.toOrthogonal * h;
  // UNIVEC returns the length d* and leaves e as a unit vector, which the last line needs.
  const double s = UNIVEC(e) / 2;
  // The moments cover a primitive cell, and each centring translation adds the same amplitude
  // again.
  const double scale = 0.2695 * std::exp(-3 * s * s) * countOf(crystal.symmetry.centring);
  // Only the part of the moment perpendicular to h scatters, so the part along e is taken off.
  return square(scale) * (RSCALP(f, f) - std::norm(f[0] * e[0] + f[1] * e[1] + f[2] * e[2]));
}

testing::AssertionResult scattersLike(MagneticPhase& phase, const std::vector<Moment>& moments) {
  const Vec3 k = phase.magnetism.propagation.k();
  return same(overList(phase, phase.magnetism.propagation,
                       [&](const Vec3& h) {
                         return FMCALC(phase.crystal, phase.magnetism, 0, h, phase.console.listing);
                       }),
              overSphere(phase.crystal, k,
                         [&](const Vec3& h) { return plainSum(phase.crystal, moments, k, h); }));
}

// Some vectors lie outside the first zone or are lattice points in some groups only. The drawn
// structures pick from this list too, so a new entry changes which structures they are.
const std::vector<std::string> kVectors = {
    "0 0 0",     "0 0 .5",    ".5 0 0",     ".5 .5 0",    ".5 -.5 .5",  "0 0 1",     "1 0 0",
    "0 0 .23",   "0 .31 0",   ".17 0 0",    ".19 .19 0",  ".2 .2 .2",   "1/3 1/3 0", ".5 .5 .21",
    "0 0 1.5",   "1 .5 0",    ".13 0 .37",  ".1 -.2 0",   "-.5 0 .3",   ".1 .23 .4", "2/3 -1/3 .5",
    ".3 -.3 .3", "0 .22 .22", "1.27 0 0.5", ".25 .25 .5", "1/3 1/3 .15"};

/// Every crystal class and every lattice, mostly with screw axes and glides.
const std::vector<int> kGroups = {1,   2,   4,   8,   14,  15,  19,  38,  43,  62,  71,
                                  76,  82,  88,  92,  109, 115, 121, 136, 139, 144, 148,
                                  150, 155, 160, 164, 167, 173, 174, 176, 178, 186, 189,
                                  194, 198, 205, 213, 216, 221, 227, 229};

// With an intensity of one, the pattern only counts lattice points, so a missing satellite, a
// duplicate or a wrong multiplicity shows as a wrong height. The moment cards merely complete the
// phase.
TEST(PowderIntensity, TheListHoldsEverySatelliteOnce) {
  for (const int group : kGroups) {
    for (const std::string friedel : {"I FRIE 0\n", "I FRIE 1\n"}) {
      MagneticPhase phase(friedel + cellCardFor(group) + "S GRUP " + std::to_string(group) +
                          "\nA MN 0 0 0 0\nQ STYP FERO\nQ FM FORM MN\nQ MN SDIR 0 0");
      if (phase.crystal.symmetry.centric && friedel == "I FRIE 1\n") continue;
      for (const std::string& k : kVectors) {
        const PropagationVectors propagation =
            *PROPAG::read(sectionOf("Q PROP " + k), phase.crystal.symmetry, phase.console.listing);
        const auto one = [](const Vec3&) { return 1.0; };
        EXPECT_TRUE(same(overList(phase, propagation, one),
                         overSphere(phase.crystal, propagation.k(), one)))
            << friedel << "group " << group << ", k " << k;
      }
    }
  }
}

TEST(PowderIntensity, StructuresWhoseCardsAreNoExactSymmetry) {
  // The angle of 101 degrees lies between a and b, which a twofold axis along c allows; the
  // fourfold screw needs the square cell.
  const std::string oblique = "C 4.3 4.9 5.6 90 90 101\n", square = "C 4.3 4.3 5.6 90 90 90\n";
  const std::string atom = "A MN 0.12 0.31 0.2 0\nQ FM FORM MN\nQ MN MU 2 1\nQ MN SDIR 90 0 0 0\n";
  const Vec3 r(0.12, 0.31, 0.2), x(2, 0, 0), y(0, 2, 0), z(0, 0, 1);
  // The moments are worked out by hand. In the last case the rows (0.6, -0.8, 0) and (0.8, 0.6, 0)
  // turn (2, 0, 0) into (1.2, 1.6, 0); read by columns they would give (1.2, -1.6, 0).
  const struct {
    std::string cards;
    std::vector<Moment> moments;
  } cases[] = {
      // The square of the screw axis would be a translation that reverses the moments.
      {oblique + "S -X,-Y,1/2+Z\nQ STYP ANTI\nQ PROP 0 0 .5\nQ MSYM 2 1",
       {{r, x}, {{-0.12, -0.31, 0.7}, -x}}},
      // Each listed operator leads to the cell in which the image has the atom's phase.
      {square + "S -Y,X,3/4+Z\nQ STYP AMOD\nQ PROP 0 0 .3\nQ MSYM 2 1\nQ MN PSI 1 0",
       {{r, x}, {{-0.31, 0.12, 0.95}, y}, {{-0.12, -0.31, 0.7}, -x}, {{0.31, -0.12, 0.45}, -y}}},
      // The centre negates the phase of a helix, but keeps its sense.
      {oblique + "S -X,-Y,-Z\nQ STYP HELI\nQ PROP 0 0 .3\nQ MSYM -1 -1\nQ MN PSI 1 20",
       {{r, x, z, 20}, {-r, -x, -z, -20}}},
      // A rotation is read row by row.
      {oblique + "S -X,-Y,Z\nQ NSYM 2 0.6 -0.8 0 0.8 0.6 0 0 0 1",
       {{r, x}, {{-0.12, -0.31, 0.2}, {1.2, 1.6, 0}}}},
  };
  for (const auto& [cards, moments] : cases) {
    MagneticPhase phase(atom + cards);
    ASSERT_TRUE(phase.accepted()) << phase.report();
    EXPECT_TRUE(scattersLike(phase, moments)) << cards;
  }
}

TEST(PowderIntensity, AFerromagnetScattersAsItsMomentsWithOrWithoutDomains) {
  // A moment that no operator keeps scatters differently into the equivalents of a reflection, and
  // the powder adds them up whether or not the sample has domains.
  const double t = RADIAN(40), p = RADIAN(30);
  // The angles on the card and the vector u must describe the same moment. The atom sits at the
  // origin, so these primitive groups leave one atom in the cell.
  const struct {
    int group;
    std::string k, angles;
    Vec3 u;
  } cases[] = {
      {221, "0 0 0", "0 0", {0, 0, 2}},
      {221, "0 0 0", "40 30",
       2 * Vec3(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t))},
      {123, "0 0 .2", "90 0", {2, 0, 0}},
      {191, "0 0 0", "90 0", {2, 0, 0}},
  };
  for (const auto& [group, k, angles, u] : cases) {
    for (const std::string type : {"FERO", "FERA"}) {
      MagneticPhase phase(cellCardFor(group) + "S GRUP " + std::to_string(group) +
                          "\nA MN 0 0 0 0\nQ FM FORM MN\nQ MN MU 2\nQ MN SDIR " + angles +
                          "\nQ PROP " + k + "\nQ STYP " + type);
      ASSERT_TRUE(phase.accepted()) << phase.report();
      EXPECT_TRUE(scattersLike(phase, {{{0, 0, 0}, u}})) << type << " in group " << group;
    }
  }
}

TEST(PowderIntensity, AFerromagneticWaveRunsFromTheFirstOperatorToReachAnAtom) {
  // Other operators put these atoms into other cells, or onto a centring translation of another
  // operator's atom, where the wave has another phase.
  const Vec3 x(2, 0, 0);
  // A psi other than zero tells how far the listed position is from the one its operator gives. In
  // group 225 the atom at z = 0.75 is one cell above -0.25, and k = 0.2 makes that 72 degrees.
  const struct {
    int group;
    std::string site, k;
    std::vector<Moment> moments;
  } cases[] = {
      {2, "0 0 .5", "0 0 .3", {{{0, 0, 0.5}, x}}},
      {62,
       ".1 .25 .2",
       ".5 0 0",
       {{{0.1, 0.25, 0.2}, x},
        {{0.4, 0.75, 0.7}, x},
        {{0.9, 0.75, 0.8}, x, {}, 180},
        {{0.6, 0.25, 0.3}, x, {}, 180}}},
      {225, ".25 .25 .25", "0 0 .2", {{{0.25, 0.25, 0.25}, x}, {{0.25, 0.25, 0.75}, x, {}, 72}}},
  };
  for (const auto& [group, site, k, moments] : cases) {
    for (const std::string type : {"FERO", "FERA"}) {
      MagneticPhase phase(cellCardFor(group) + "S GRUP " + std::to_string(group) + "\nA MN " +
                          site + " 0\nQ FM FORM MN\nQ MN MU 2\nQ MN SDIR 90 0\nQ PROP " + k +
                          "\nQ STYP " + type);
      ASSERT_TRUE(phase.accepted()) << phase.report();
      EXPECT_TRUE(scattersLike(phase, moments)) << type << " in group " << group;
    }
  }
}

TEST(PowderIntensity, AFerromagneticWaveReachesTheAtomsOfOperatorsThatMoveK) {
  // Every atom of the site has the moment u cos(2 pi k.L), L counted from where its operator puts
  // it, even when that operator turns k onto another arm of the star.
  for (const std::string k : {"0 0 .5", ".3 0 0", ".5 .5 0"}) {
    for (const std::string site : {".1 .2 .3", "0 0 .2"}) {
      for (const int group : {221, 123, 2}) {
        MagneticPhase phase(cellCardFor(group) + "S GRUP " + std::to_string(group) + "\nA MN " +
                            site + " 0\nQ STYP FERO\nQ PROP " + k +
                            "\nQ FM FORM MN\nQ MN MU 3\nQ MN SDIR 50 20");
        ASSERT_TRUE(phase.accepted()) << phase.report();
        const SymmetryOperators& crystalGroup = phase.crystal.symmetry;
        std::vector<Moment> moments;
        for (int op = 0; op < crystalGroup.keptCount(); ++op) {
          for (const double sense : {1, -1}) {
            if (sense < 0 && !crystalGroup.centric) continue;
            const SymmetryOperator& stored = crystalGroup.operators[op];
            // The image is not brought back into the cell, because the wave is counted from this
            // very position. Moving it by a lattice vector L would need a psi of 360 k.L degrees.
            const Vec3 r =
                sense * (stored.rotation * phase.crystal.atoms[0].position() + stored.translation);
            // On the site 0 0 .2 many operators give the same position, and the atom must enter
            // the sum once.
            if (std::ranges::any_of(moments, [&](const Moment& m) { return GMSAME(m.r, r, 1e-6); }))
              continue;
            moments.push_back({r, 3 * SPHPOL(50, 20).unit});
          }
        }
        EXPECT_TRUE(scattersLike(phase, moments))
            << "group " << group << ", " << site << ", k " << k;
      }
    }
  }
}

/// A structure drawn at random, whose moments are found by applying the generators to them until
/// no new atom appears.
class DrawnStructure {
 public:
  // The cards are first read as a plain ferromagnet to get the crystal, the parsed k and the
  // moment as given. The generators must then be drawn before the cosets, which are formed from
  // them. All draws share the caller's random numbers, so one draw more or less changes everything
  // that follows.
  DrawnStructure(int group, std::mt19937& random) : random_(random) {
    type_ = pick<std::string>({"FERO", "ANTI", "ANTI", "AMOD", "HELI"});
    const std::string site =
        pick<std::string>({".12 .31 .43", "0 0 0", "0 0 .21", ".17 0 0", ".19 .19 0", ".5 0 .5",
                           ".11 .25 .32", ".14 .14 .14", ".1 .27 .27", "1/3 2/3 .25", ".1 .3 0"});
    cards = cellCardFor(group) + "S GRUP " + std::to_string(group) + "\nA MN " + site +
            " 0\nQ FM FORM MN\nQ MN MU 3 2\nQ MN SDIR " +
            pick<std::string>({"50 20 90 110", "0 0 90 0", "90 0 90 90", "90 90 180 0",
                               "90 -45 0 0", "30 180 60 0"}) +
            "\nQ PROP " + (type_ == "FERO" ? "0 0 0" : pick(kVectors)) + "\n";
    const MagneticPhase plain(cards + "Q STYP FERO");
    crystal_ = plain.crystal;
    given = plain.magnetism.atoms[0];
    propagation_ = plain.magnetism.propagation;
    // Where k and -k give the same satellites, a helix has no sense of its own and a modulated
    // amplitude is drawn instead.
    if (type_ == "HELI" && !propagation_.minusSeparate) type_ = "AMOD";
    cards += "Q STYP " + type_ + "\n";
    if (type_ != "FERO") drawGenerators();
    drawCosets();
  }

  /// Nothing if the cards contradict themselves.
  std::optional<std::vector<Moment>> moments(const MagneticAtom& atom) const {
    const auto vector = [](const MomentAxis& axis) {
      return axis.moment.value * axis.direction().unit;
    };
    std::vector<Moment> found;
    for (const auto& [op, spin, psi] : seeds_) {
      const Vec3 v = type_ == "HELI" ? spin * vector(atom.axes[1]) : Vec3();
      // The first contradiction ends the search, and the braces then return an empty optional, not
      // an empty list.
      if (!addOrbit({image(op, position()), spin * vector(atom.axes[0]), v, psi}, found)) return {};
    }
    return found;
  }

  std::string cards;
  MagneticAtom given;  ///< before the symmetry has had its say
  /// False when the spin rotation of a coset that adds no sublattice may turn the moment too.
  bool onlyGeneratorsConstrain = true;

 private:
  struct Generator {
    SignedOperator op;
    int sign;
  };
  struct Seed {
    SignedOperator op;
    Mat3 spin;
    double psi;
  };

  template <class Choice>
  Choice pick(const std::vector<Choice>& choices) {
    return choices[random_() % choices.size()];
  }
  bool modulated() const { return type_ == "AMOD" || type_ == "HELI"; }
  Vec3 position() const { return crystal_.atoms[0].position(); }
  Vec3 image(SignedOperator op, const Vec3& r) const {
    // The inversion acts last and negates the translation as well: x goes to -(Rx + t).
    const SymmetryOperator& stored = crystal_.symmetry.operators[op.index];
    return (op.inverted ? -1 : 1) * (stored.rotation * r + stored.translation);
  }

  void drawGenerators() {
    const SymmetryOperators& group = crystal_.symmetry;
    const int first = random_() % group.keptCount(), second = random_() % group.keptCount();
    // A repeated draw becomes 0, the identity, which is skipped like an operator that does not
    // keep k. So there are at most two generators here.
    for (const int op : {first, second == first ? 0 : second}) {
      if (op == 0 || !propagation_.keptBy(op)) continue;
      // An inverted operator of odd order would yield the bare centre as one of its powers, and
      // whether the centre belongs to the group is decided separately below.
      const bool inverted =
          group.centric && group.operators[op].order % 2 == 0 && random_() % 4 == 0;
      // The cube of a threefold operator is a lattice translation at most, and a sign of -1 would
      // reverse the moment there.
      generators_.push_back(
          {{op, inverted}, group.operators[op].order == 3 ? 1 : pick<int>({1, -1})});
    }
    centreInGroup_ = group.centric && type_ != "HELI" && random_() % 2 == 0;
    if (centreInGroup_) generators_.push_back({{0, true}, pick<int>({1, 1, -1})});
    for (const auto& [op, sign] : generators_) {
      cards += "Q MSYM " + std::to_string(op.number()) + " " + std::to_string(sign) + "\n";
    }
  }

  Mat3 drawRotation(int number) {
    if (type_ == "FERO") return Mat3::identity();
    const Mat3 spin = pick<Mat3>({Mat3::identity(), Mat3::identity(), -Mat3::identity()});
    cards += "Q NSYM " + std::to_string(number);
    for (const Vec3& row : spin) cards += field::eachF(row, 4, 0);
    cards += "\n";
    return spin;
  }

  void drawCosets() {
    const SymmetryOperators& group = crystal_.symmetry;
    std::vector<int> indices;
    for (const Generator& generator : generators_) indices.push_back(generator.op.index);
    std::vector<bool> placed(group.keptCount());
    std::vector<Seed> firsts;
    for (int op = 0; op < group.keptCount(); ++op) {
      if (placed[op] || !propagation_.keptBy(op)) continue;
      // The whole coset of op under the generated operators is marked, so the next unmarked
      // operator starts a new one. Only this first operator gets a spin rotation.
      for (const int q : generatedBy(group.product, indices)) placed[group.product[q][op]] = true;
      firsts.push_back({{op, false}, op == 0 ? Mat3::identity() : drawRotation(op + 1), 0});
    }
    if (group.centric && !centreInGroup_) {
      const Mat3 centre = drawRotation(-1);
      // The count is taken before the loop because the list grows inside it.
      for (int i = 0, count = countOf(firsts); i < count; ++i) {
        firsts.push_back({{firsts[i].op.index, true}, centre * firsts[i].spin, 0});
      }
    }
    std::vector<Moment> reached;
    for (Seed seed : firsts) {
      const std::size_t before = reached.size();
      // The moment is zero, as only the positions matter here.
      addOrbit({image(seed.op, position()), {}}, reached);
      // If the list did not grow, the atom was already there and gets no phase of its own. Other
      // types keep such a seed, so moments() finds out whether its spin rotation contradicts the
      // rest.
      if (modulated() && reached.size() == before) {
        onlyGeneratorsConstrain = false;
        continue;
      }
      if (modulated()) {
        seed.psi = pick<double>({0, 0, 35, 90, -110});
        cards +=
            "Q MN PSI " + std::to_string(seed.op.number()) + " " + field::free(seed.psi) + "\n";
      }
      seeds_.push_back(seed);
    }
  }

  Moment carried(const Generator& generator, const Moment& m) const {
    const CellParameters& cell = crystal_.cell;
    const Mat3& rotation = crystal_.symmetry.operators[generator.op.index].rotation;
    // A moment is an axial vector: it turns with the rotation times its determinant. An additional
    // inversion would change the sign of both, so it plays no part here. The rotation acts on
    // fractional components, hence the way there and back.
    const auto turned = [&](const Vec3& v) {
      const Vec3 fractional = rotation * ORTHO::fromOrthogonal(cell, Space::kDirect, v);
      return generator.sign * DETER3(rotation) *
             ORTHO::toOrthogonal(cell, Space::kDirect, fractional);
    };
    const Vec3 k = propagation_.k();
    const Vec3 kImage = (generator.op.inverted ? -1 : 1) * (k * rotation);
    // If the image of k differs from k by no lattice vector, the operator reverses the wave. A
    // cosine is even and a sine odd, so v and psi change sign and u does not.
    const double sense = LATABS(crystal_.symmetry, kImage - k) ? -1 : 1;
    return {image(generator.op, m.r), turned(m.u), sense * turned(m.v), sense * m.psi};
  }

  /// False if an atom is reached again with another moment.
  bool addOrbit(const Moment& m, std::vector<Moment>& found) const {
    for (const Moment& known : found) {
      if (!LATVEC(crystal_.symmetry, m.r - known.r)) continue;
      // The known atom is a whole number of cells away, and its wave must be advanced by that
      // distance before the comparison. One angle does not fix a wave, so a second, one radian on,
      // is compared where k and -k are distinct.
      const double angle = kTwoPi * SCALPR(propagation_.k(), m.r - known.r);
      return GMSAME(m.at(0), known.at(angle), 1e-4) &&
             (!propagation_.minusSeparate || GMSAME(m.at(1), known.at(angle + 1), 1e-4));
    }
    // The atom is entered before its images are sought, so a cycle of generators ends at the check
    // above.
    found.push_back(m);
    bool consistent = true;
    for (const Generator& generator : generators_) {
      // The call stands before the && so that the orbit is completed even after a contradiction;
      // drawCosets relies on the atoms found and ignores the result.
      consistent = addOrbit(carried(generator, m), found) && consistent;
    }
    return consistent;
  }

  std::mt19937& random_;
  std::string type_;
  Crystal crystal_;
  PropagationVectors propagation_;
  std::vector<Generator> generators_;
  bool centreInGroup_ = false;
  std::vector<Seed> seeds_;
};

TEST(PowderIntensity, DrawnStructuresScatterLikeTheirMoments) {
  // The fixed seed makes the same structures come up in each run.
  std::mt19937 random(2);
  int compared = 0;
  for (const int group : kGroups) {
    for (int draw = 0; draw < 15; ++draw) {
      const DrawnStructure drawn(group, random);
      MagneticPhase phase(drawn.cards);
      if (!phase.accepted()) continue;
      const MagneticAtom& atom = phase.magnetism.atoms[0];
      // A moment that suits its site must stay as it was given.
      auto moments = drawn.onlyGeneratorsConstrain ? drawn.moments(drawn.given) : std::nullopt;
      // If the given moment contradicts the cards or other constraints may act, the moment that
      // the phase arrived at is used. One reduced to zero has nothing to compare.
      if (!moments && atom.axes[0].moment.value != 0) moments = drawn.moments(atom);
      if (!moments) continue;
      ++compared;
      EXPECT_TRUE(scattersLike(phase, *moments)) << drawn.cards;
    }
  }
  // Refused and contradictory draws are skipped, so without this limit the test could pass having
  // compared next to nothing.
  EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace talvex
