#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lib/numerics/real.h"
#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;

/// Peaks broad enough that several of rutile's overlap.
const std::string kBroadPeak = "L PKFN TYPE 1\nL PKFN SIGM 49 0 0 0.8\n";

std::string rutileAs(const std::string& type) {
  return replaced(kNeutronSource, "RTYP 3", "RTYP 2") + kRutileLattice + "L REFI " + type + "\n" +
         kBroadPeak;
}

/// Each reflection's intensity and esd, as the reflection file of phase 1 gives them.
std::map<std::array<long, 3>, std::array<double, 2>> reflections() {
  std::map<std::array<long, 3>, std::array<double, 2>> found;
  std::istringstream lines(readFile("p1s1.hkl"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    double h, k, l, intensity, esd;
    if (numbers >> h >> k >> l >> intensity >> esd) {
      found[{std::lround(h), std::lround(k), std::lround(l)}] = {intensity, esd};
    }
  }
  return found;
}

TEST(ExtractionEsds, LebiAndDilsGiveTheEsdsOfCailWithOnlyTheIntensitiesRefined) {
  // CAIL with every other parameter held is least squares on the same profile, done through the
  // ordinary normal matrix; its esds are the answer, for reflections alone and overlapped. With
  // these peaks the esds of each peak alone fall short of them by up to a quarter. CAIL's chi
  // squared counts its intensities among the variables, which makes its esds 1% larger.
  const ScratchFolder folder;
  simulateCounts(replaced(kNeutronSource, "RTYP 3", "RTYP 2") + kRutileLattice + kRutileAtoms +
                 "L REFI RIET\n" + kBroadPeak);
  ASSERT_EQ(
      runTalvex(withInstructions(rutileAs("CAIL"), "I NCYC 6 PRIN 0") + "L VARY ALL INTS\n").status,
      0);
  const auto expected = reflections();
  ASSERT_GE(expected.size(), 10);
  for (const std::string type : {"LEBI", "DILS"}) {
    const WholeRun run = runTalvex(withInstructions(rutileAs(type), "I NCYC 80 PRIN 0"));
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto found = reflections();
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [indices, answer] : expected) {
      const std::array<double, 2> value = found.at(indices);
      EXPECT_NEAR(value[1] / answer[1], 1, 0.02)
          << type << " " << indices[0] << indices[1] << indices[2] << " " << value[0] << " "
          << answer[0] << " " << value[1] << " " << answer[1];
    }
  }
}

/// (0 1 0) and (1 0 0) of a tetragonal-looking cell in P M M M are one peak, and (0 0 2) lies
/// 0.13 degrees below it, which is a little over a width. Its reflections are read from p1s1.hkl.
const std::string kCoincidingPair = R"(I NCYC 30 PRIN 0
L SORC CN
L PKCN TYPE 1
L WVLN 1.5
L RTYP 1 18 23 0.02
L ZERO 0
L BACK 2 100
L SCAL 40
**
N Two reflections in one peak
C 4.0 4.0 8.048 90 90 90
S GRUP P M M M
L PKFN TYPE 1
L PKFN SIGM 49 0 0 0.008
)";

const std::array<std::array<long, 3>, 3> kPairAndNeighbour = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 2}}};

void writeIntensities(const std::array<double, 3>& intensities) {
  std::string file;
  for (int r = 0; r < 3; ++r) {
    for (const long index : kPairAndNeighbour[r]) file += std::to_string(index) + " ";
    file += std::to_string(intensities[r]) + " 1\n";
  }
  writeFile("p1s1.hkl", file);
}

/// The profile that these intensities give, from a run that only calculates.
std::vector<double> calculatedProfile(const std::string& cards,
                                      const std::array<double, 3>& intensities) {
  writeIntensities(intensities);
  const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 0 PRIN 0 PRPR 2"));
  if (run.status != 0) throw std::runtime_error(run.screen);
  std::vector<double> counts;
  const std::vector<std::vector<ProfilePoint>> sources = writtenProfiles();
  for (const ProfilePoint& point : sources.at(0)) counts.push_back(point.calculated);
  return counts;
}

TEST(ExtractionEsds, ReflectionsThatCoincideHaveTheEsdsOfLeastSquaresWithTheOtherHeld) {
  // The answer is least squares on the same profile, written here: the counts that each intensity
  // adds come from differences of profiles that the program only calculates, the weights from the
  // counts, and chi squared from the last cycle's profile. Nothing parts (0 1 0) from (1 0 0), so
  // each has an esd only with the other held, and (0 0 2) free beside it; (0 0 2) has the same
  // esd beside either. The second of the pair once had the esd of its peak alone, 13% short.
  const ScratchFolder folder;
  const std::string cards = kCoincidingPair + "L REFI LEBI\n";
  const std::array<double, 3> truth = {10, 10, 20};
  writeIntensities(truth);
  simulateCounts(cards);
  const std::vector<double> base = calculatedProfile(cards, {1, 1, 1});
  std::array<std::vector<double>, 3> perIntensity;
  for (int r = 0; r < 3; ++r) {
    std::array<double, 3> raised = {1, 1, 1};
    raised[r] += 100;
    const std::vector<double> profile = calculatedProfile(cards, raised);
    for (int i = 0; i < countOf(base); ++i) perIntensity[r].push_back((profile[i] - base[i]) / 100);
  }
  std::vector<double> weights;
  std::istringstream counts(readFile("s1.dat"));
  for (double x, y, sigma; counts >> x >> y >> sigma;) weights.push_back(1 / square(sigma));
  ASSERT_EQ(weights.size(), base.size());
  const auto product = [&](int one, int other) {
    double sum = 0;
    for (int i = 0; i < countOf(weights); ++i)
      sum += weights[i] * perIntensity[one][i] * perIntensity[other][i];
    return sum;
  };
  // The variance of intensity `r` with `other` free beside it and the third held.
  const auto variance = [&](int r, int other) {
    return product(other, other) /
           (product(r, r) * product(other, other) - square(product(r, other)));
  };

  for (const std::string type : {"LEBI", "DILS"}) {
    writeIntensities({1, 1, 1});
    const std::string fit =
        withInstructions(replaced(cards, "LEBI", type), "I NCYC 30 PRIN 0 PRPR 2");
    const WholeRun run = runTalvex(fit);
    ASSERT_EQ(run.status, 0) << run.screen;
    double chiSquared = 0;
    const std::vector<ProfilePoint> last = writtenProfiles().at(0);
    ASSERT_EQ(last.size(), weights.size());
    for (int i = 0; i < countOf(last); ++i)
      chiSquared += weights[i] * square(last[i].observed - last[i].calculated);
    chiSquared /= countOf(last);
    const auto found = reflections();
    const std::array<double, 3> expected = {std::sqrt(chiSquared * variance(0, 2)),
                                            std::sqrt(chiSquared * variance(1, 2)),
                                            std::sqrt(chiSquared * variance(2, 0))};
    for (int r = 0; r < 3; ++r) {
      const std::array<double, 2> value = found.at(kPairAndNeighbour[r]);
      EXPECT_NEAR(value[1] / expected[r], 1, 1e-5)
          << type << " " << r << " " << value[1] << " " << expected[r] << " " << value[0];
    }
    EXPECT_NEAR(found.at(kPairAndNeighbour[0])[0] + found.at(kPairAndNeighbour[1])[0], 20, 1)
        << type;
  }
}

TEST(ExtractionEsds, ReflectionsWithinAHairOfEachOtherGiveOneResultWhetherTheEsdsAreListedOrNot) {
  // Rutile's counts fitted with b taken as 20 times a, in P M M M: (h 20k l) falls on (k 20h l),
  // and many more lie within a hair of each other, so the normal matrix of the intensities is
  // singular but for rounding. Its inverse once gave esds that followed the rounding, and the floor
  // on an intensity, a small part of its esd, then threw the intensities far off in the cycles
  // whose esds were listed: with PRFC 4, R_p reached 7E+16 % in 12 cycles, and the run ended with
  // status 0, where PRFC 0 went down to an R_wp of 10.2.
  const ScratchFolder folder;
  simulateCounts(replaced(kNeutronSource, "RTYP 3", "RTYP 2") + kRutile);
  const std::string cards = replaced(kNeutronSource, "RTYP 3", "RTYP 2") +
                            "**\nN Rutile with b taken as 20 a\nC 4.594 91.88 2.959 90 90 90\n"
                            "S GRUP P M M M\nL REFI LEBI\n" +
                            kGaussianPeak;
  std::string first;
  double firstFit = 0;
  for (const std::string listed : {"0", "4"}) {
    const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 12 PRIN 0 PRFC " + listed));
    ASSERT_EQ(run.status, 0) << run.screen;
    const auto found = reflections();
    ASSERT_GT(found.size(), 400);
    for (const auto& [indices, value] : found) {
      ASSERT_TRUE(std::isfinite(value[0]) && std::isfinite(value[1]));
      ASSERT_LT(value[0], 1e4) << indices[0] << " " << indices[1] << " " << indices[2];
    }
    if (first.empty()) {
      first = readFile("p1s1.hkl");
      firstFit = run.total("R_wp");
      // The first cycle's R_wp, after the definitions.
      const std::size_t cycleOne = run.listing.find("\n R_wp ", run.listing.find("\n R_wp ") + 1);
      EXPECT_LT(firstFit, 0.5 * std::stod(run.listing.substr(cycleOne + 7, 8)));
    } else {
      EXPECT_EQ(readFile("p1s1.hkl"), first);
      EXPECT_EQ(run.total("R_wp"), firstFit);
    }
  }
}

}  // namespace
}  // namespace talvex
