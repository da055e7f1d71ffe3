/*
 * Assembles input decks from tables of card fragments, runs the program on selections and
 * reorderings of them, and compares the calculated profiles that come back. A run is described by
 * two lists of indices, one into sources() and one into phases(); mixture() turns these into text
 * and calculated() runs it. Profiles come back by position in the run, not by index in the table,
 * so a caller that reorders sources must map one to the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/whole_run.h"

// Phases and sources must leave each other alone: the calculated profile of a source is the same
// whatever other sources stand beside it, and that of a mixture is the background plus the
// profile of each phase taken on its own, in whatever order the phases and sources are given.
namespace talvex {
namespace {

struct SourceCards {
  std::string name;
  std::string lines;  // its L cards after "L PKCN *Sn", which the first line completes
  std::string scale;
  std::string peakCards;  // the phase's L PKFN cards after "L PKFN *Sn"
  // Picks the phase's X-ray factors instead of its neutron ones in mixture(); an entry that leaves
  // it out counts as neutrons.
  bool xrays = false;
};

// The position of an entry here is the index that the tests pass in their source lists, so moving
// one changes what those lists mean.
const std::vector<SourceCards>& sources() {
  static const std::vector<SourceCards> all = {
      {"CN",
       "TYPE 1\nL WVLN 1.594\nL RTYP 3 20 100 0.05\nL ZERO 0.03\nL BACK 2 100 5 -3\n"
       "L EXCL 60 65\n",
       "900",
       "TYPE 4\nL PKFN SIGX 16 0.08 -0.12 0.12\nL PKFN GAMX 30 0.05 0\nL PKFN SOVL 0 0.02\n"
       "L PKFN DOVL 0 0.03\n"},
      {"LX",
       "TYPE 1\nL WVLN 1.540598 1.544426\nL TTHM 26.6\nL RTYP 3 20 80 0.025\nL ZERO -0.02\n"
       "L BACK 2 60 4 0\nL ABSC 1 0.3 0.1\n",
       "0.5", "TYPE 2\nL PKFN SIGM 25 0.001 0 0.001\nL PKFN GAMM 30 0.04 0.05\n", true},
      {"TF",
       "TYPE 1\nL PKCN 12.5 0\nL THE2 150\nL RTYP 3 5000 12000 0.0008\nL ZERO 3\n"
       "L BACK 2 150 0\n",
       "15000",
       "TYPE 1\nL PKFN SWCH 0 2 0.7\nL PKFN TAUF 8 1 3\nL PKFN TAUS 8 6 5\n"
       "L PKFN SIGM 5 4 30 0\n"},
  };
  return all;
}

struct PhaseCards {
  std::string name;
  std::string head;  // N, C, S and A cards
  std::string neutronFactors;
  std::string xrayFactors;
  std::string cards;  // L REFI and others, once for the phase
  // Cards that apply to one pairing of phase and source, with n the source's place in the run:
  // rutile with LX standing second gives "L PROR *S2 TYPE 1 0.9 0 0 1". The names are compared as
  // text with those in the two tables, so renaming an entry there would silently drop its cards
  // here. Pairs not listed add nothing.
  std::string bySource(const std::string& source, int n) const {
    const std::string q = "*S" + std::to_string(n) + " ";
    if (name == "rutile" && source == "LX") return "L PROR " + q + "TYPE 1 0.9 0 0 1\n";
    if (name == "rutile" && source == "CN") return "L EXTN " + q + "TYPE 1 2.0\n";
    if (name == "anatase" && source != "CN") return "L TFAC " + q + "TYPE 1 0.2\n";
    return "";
  }
};

// Begins without "F", as the neutron factors do, because mixture() writes "F *Sn " in front of the
// first line. Rutile and anatase share it.
const std::string kTitaniumXrays =
    "TI 2 9.7595 7.8508 7.3558 0.5\nF TI 2 1.6991 35.6338 1.9021 116.105 1.2807\n"
    "F O 2 3.0485 13.2771 2.2868 5.7011\nF O 2 1.5463 0.3239 0.8670 32.9089 0.2508\n";

// Built on the first call, which comes from a test body, so kTitaniumXrays is already initialised
// when it is copied in.
const std::vector<PhaseCards>& phases() {
  static const std::vector<PhaseCards> all = {
      {"rutile",
       "N Rutile\nC 4.59 4.59 2.96 90 90 90\nS GRUP P 42/M N M\nA TI 0 0 0 0.4\n"
       "A O 0.3 0.3 0 0.5\n",
       "TI 1 -0.3438\nF O 1 0.5803\n", kTitaniumXrays, "L REFI RIET\n"},
      {"manganese fluoride",
       "N Manganese fluoride\nC 4.87 4.87 3.298 90 90 90\nS 1/2-Y,1/2+X,1/2+Z\n"
       "S 1/2+X,1/2-Y,1/2-Z\nS -X,-Y,-Z\nA MN 0 0 0 0.6\nA F 0.31 0.31 0 0.6\n",
       "MN 1 -0.373\nF F 1 0.5654\nF MN2M 2 0.4220 17.684 0.5948 6.005 0.0043 -0.609 -0.0219\n",
       "MN 2 11.2819 5.3409 7.3573 0.3432\nF MN 2 3.0193 17.8674 2.2441 83.7543 1.0896\n"
       "F F 2 3.5392 10.2825 2.6412 4.2944\nF F 2 1.517 0.2615 1.0243 26.1476 0.2776\n",
       "Q STYP ANTI\nQ PROP 0 0 0\nQ MSYM 2 -1 5 1 -1 1\nQ MN2M FORM MN\nQ MN SDIR 0 0\n"
       "Q MN MU 3.0\nL REFI RIET\nL SPHA 0.7\n"},
      {"anatase",
       "N Anatase\nC 3.783 3.783 9.51 90 90 90\nS GRUP I 41/A M D\nA TI 0 0.25 0.375 0.3\n"
       "A O 0 0.25 0.16 0.6\n",
       "TI 1 -0.3438\nF O 1 0.5803\n", kTitaniumXrays, "L REFI RIET\nL SPHA 0.4\n"},
  };
  return all;
}

/// A calculate-only run of these sources and phases, numbered in the order given.
std::string mixture(const std::vector<int>& sourceOrder, const std::vector<int>& phaseOrder) {
  std::string cards = "I NCYC 0 PRIN 0 PRPR 2\nL SORC";
  for (const int s : sourceOrder) cards += " " + sources()[s].name;
  cards += "\n";
  std::string scales = "L SCAL";
  // Sources are numbered by their place in this run, not in the table: the order {2, 0, 1} makes
  // TF *S1, CN *S2 and LX *S3. The scales are gathered in the same pass so that their order on the
  // one L SCAL card matches.
  for (int n = 1; const int s : sourceOrder) {
    cards += "L PKCN *S" + std::to_string(n++) + " " + sources()[s].lines;
    scales += " " + sources()[s].scale;
  }
  cards += scales + "\n";
  for (const int p : phaseOrder) {
    const PhaseCards& phase = phases()[p];
    cards += "**\n" + phase.head;
    for (int n = 1; const int s : sourceOrder) {
      const bool xrays = sources()[s].xrays;
      cards +=
          "F *S" + std::to_string(n++) + " " + (xrays ? phase.xrayFactors : phase.neutronFactors);
    }
    cards += phase.cards;
    for (int n = 1; const int s : sourceOrder) {
      // Uses n before the next line increments it, so both sets of cards name the same source.
      cards += phase.bySource(sources()[s].name, n);
      cards += "L PKFN *S" + std::to_string(n++) + " " + sources()[s].peakCards;
    }
  }
  return cards;
}

using Profiles = std::vector<std::vector<ProfilePoint>>;

Profiles calculated(const std::vector<int>& sourceOrder, const std::vector<int>& phaseOrder) {
  const WholeRun run = runTalvex(mixture(sourceOrder, phaseOrder));
  EXPECT_EQ(run.status, 0) << run.screen;
  Profiles profiles = writtenProfiles();
  EXPECT_EQ(profiles.size(), sourceOrder.size());
  // The expectations above do not stop the test, so a failed run could return too few profiles;
  // resizing keeps the callers' indexing in range.
  profiles.resize(sourceOrder.size());
  return profiles;
}

/// Compares two calculated profiles of one source to the rounding of their sums.
void expectSame(const std::vector<ProfilePoint>& got, const std::vector<double>& wanted,
                const std::string& what) {
  // A fatal failure leaves only this helper, and the test goes on to its next comparison. The
  // equal sizes make wanted[i] valid below.
  ASSERT_EQ(got.size(), wanted.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The tolerance is relative, with a floor for small values: 0.1 at a wanted 5000, but 2e-5 at
    // anything below 1.
    ASSERT_NEAR(got[i].calculated, wanted[i], 2e-5 * std::max(1.0, std::abs(wanted[i])))
        << what << " at " << got[i].x;
  }
}

std::vector<double> calculatedColumn(const std::vector<ProfilePoint>& points) {
  std::vector<double> column;
  for (const ProfilePoint& point : points) column.push_back(point.calculated);
  return column;
}

TEST(Mixture, EachSourceAndPhaseContributesAsItWouldAlone) {
  const ScratchFolder folder;
  const std::vector<int> allSources = {0, 1, 2};
  const std::vector<int> allPhases = {0, 1, 2};
  // The reference for all three comparisons. The sources are given in table order here, so
  // together[s] is the profile of source s.
  const Profiles together = calculated(allSources, allPhases);

  for (const int s : allSources) {
    // A run with one source numbers it *S1 and returns one profile, hence the index 0.
    expectSame(together[s], calculatedColumn(calculated({s}, allPhases)[0]),
               sources()[s].name + " alone");
  }

  // Each sum starts from the background of the full run, counted once.
  std::vector<std::vector<double>> sum;
  for (const std::vector<ProfilePoint>& points : together) {
    std::vector<double> background;
    for (const ProfilePoint& point : points) background.push_back(point.background);
    sum.push_back(background);
  }
  for (const int p : allPhases) {
    const Profiles alone = calculated(allSources, {p});
    for (std::size_t s = 0; s < alone.size(); ++s) {
      for (std::size_t i = 0; i < alone[s].size() && i < sum[s].size(); ++i) {
        // Every run with a single phase carries the background too, so it is taken off before
        // adding; otherwise three phases would bring it in three more times.
        sum[s][i] += alone[s][i].calculated - alone[s][i].background;
      }
    }
  }
  for (const int s : allSources) {
    expectSame(together[s], sum[s], sources()[s].name + " as the sum of its phases");
  }

  // Sources and phases are both permuted, which changes every source's number and every phase's
  // place in the deck.
  const Profiles reordered = calculated({2, 0, 1}, {2, 0, 1});
  for (const int s : allSources) {
    // Inverts the order {2, 0, 1}: source 2 now stands at 0, source 0 at 1 and source 1 at 2. It
    // must change along with the list above.
    const int now = s == 2 ? 0 : s + 1;
    expectSame(reordered[now], calculatedColumn(together[s]), sources()[s].name + " reordered");
  }
}

}  // namespace
}  // namespace talvex
