#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <map>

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

}  // namespace
}  // namespace talvex
