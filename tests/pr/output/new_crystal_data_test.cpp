/*
 * Sets up runs from card text, writes their new crystal data file and reads it back as the input
 * of another run. Parameters are gathered by name into a map, so that two runs can be compared and
 * each parameter can be shifted by an amount of its own. The tests cover values and qualifiers
 * over two rounds of writing and reading, the layout of the cards, and what happens to an existing
 * file when writing fails. Files have fixed names in the current folder, so a ScratchFolder must
 * be alive before a SetUpRun is made.
 */
#include "pr/output/new_crystal_data.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>

#include "pr/setup/l_cards.h"
#include "pr/setup/run_setup.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

/// Three unlike sources and two phases, with qualifiers in every place that they can stand. The
/// last source has no zero point, and the second phase no scale.
const std::string kCards = R"(Z A comment
I NCYC 0 PRIN 0
L SORC CN TF LX
L PKCN *S2 TYPE 2
L PKCN PARS 10 0.5
L PKCN *P2 CELL 4.1 4.1 4.1 90 90 90
L THE2 150
L RTYP 3 8000 20000 0.0025
L ZERO -4
L BACK 5 8000 10 9000.125 12 11000 14 13000 13 15000 12
L BACK 20000 9
L ABSC 1 0.1
L EXTN TYPE 1 3
L *S3 PKCN TYPE 1
L WVLN 1.5405 1.5443
L RTYP -3 20 60 0.0025
L TTHM 26.6
L BACK -1 20 5 60 7
L VARY *S1 SCAL
L EXCL 30 31
L *S1 PKCN TYPE 2
L WVLN 1.9
L RTYP 2 20 90 0.5
L ZERO 0.1
L BACK 2 220 20 -5 1 2 3 4 5 6 7 8 9
L BACK *S2 21000 8
L BACK *S1 1 2
L SCAL 400 12345678 1E-6
**
C 5 5 5 90 90 90
S GRUP 221
A NA 0 0 0 0.5
F NA 1 0.36
F *S2 NA 1 0.36
F *S3 NA 1 11
L REFI RIET
L SPHA 0.000002
L PKFN TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
L PROR TYPE 1 0.9 1 1 0.5
L *S2 PKFN TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 6 2 3
L PKFN TAUS 6 4 9
L PKFN SIGM 5 10 10 80
L TFAC TYPE 1 0.2
L PKFN *S3 TYPE 1
L PKFN SIGM 9 0.003 -0.004 0.004
**
C 4 4 4 90 90 90
S GRUP 221
A K 0 0 0 0.5
F K 1 0.37
F *S2 K 1 0.37
F *S3 K 1 19
L REFI RIET
L PKFN *S3 TYPE 1
L PKFN SIGM 9 0.003 -0.004 0.005
L PKFN *S2 TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 6 2 3
L PKFN TAUS 6 4 9
L PKFN SIGM 5 10 10 70
L *S1 PKFN TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.08
L PROR *S3 TYPE 1 1.1 0 0 1
L OMIT 1 0 0
)";

/// A run that has been set up from some cards, and has yet to name its new file.
struct SetUpRun {
  // The answers name old.kdf as input and new.kdn as output. The input must be on disk before
  // SETUP_TALVEX reads it, and the flag is set afterwards so that it overrides what set-up left
  // there.
  explicit SetUpRun(const std::string& cards) : console("old\nnew\nY\n") {
    writeFile("old.kdf", cards);
    SETUP_TALVEX(run);
    run.control.calculateOnly = false;
  }

  std::string newFile() const {
    // The file is read only once CLOFIL has finished with it. A second call, or another run in the
    // same folder, writes to the same name, so callers keep the returned text.
    NWINPR(run)->CLOFIL();
    return readFile("new.kdn");
  }

  // The order of these members matters: `files` is built on the console's listing, and `run` on
  // both, so they must be constructed first and destroyed last.
  ScriptedConsole console;
  FileTable files{console.listing};
  Run run{console.listing, files};
};

/// Every parameter that an L card holds, by name.
std::map<std::string, Refinable*> profileParameters(Run& run) {
  // The pointers lead into `run` and hold only while its sources, phases and coefficient lists
  // stay in place. The map's order depends on the names alone, so equal runs are walked alike.
  std::map<std::string, Refinable*> all;
  const auto add = [&](const std::string& name, auto& parameters) {
    for (int i = 0; i < countOf(parameters); ++i) all[name + std::to_string(i)] = &parameters[i];
  };
  for (int k = 0; k < countOf(run.sources); ++k) {
    Source& source = run.sources[k];
    const std::string ofSource = qualifierText(k, 0);
    all[ofSource + " SCAL"] = &source.scale;
    add(ofSource + " BACK ", source.background.values);
    // Coefficients of a correction that is not in use have no card to go to. If they were listed,
    // a shift would be lost in the file and the comparison would fail. The same holds for the
    // monochromator angle and the texture coefficient below.
    if (source.absorption.type != AbsorptionCorrection::Type::kNone) {
      add(ofSource + " ABSC ", source.absorption.coefficients);
    }
    if (source.monochromator.twoTheta.value != 0) {
      all[ofSource + " TTHM"] = &source.monochromator.twoTheta;
    }
    for (int j = 0; j < countOf(run.phases); ++j) {
      PhaseInSource& pair = run.phases[j].sources[k];
      const std::string ofPair = qualifierText(k, j);
      // The scale belongs to the phase, not to the pair, so its name leaves the source out; later
      // sources set the same entry again.
      all[qualifierText(0, j) + " SPHA"] = &run.phases[j].scale;
      all[ofPair + " ZERO"] = &pair.centre.zero;
      all[ofPair + " TFAC"] = &pair.temperatureFactor;
      all[ofPair + " EXTN"] = &pair.extinction.coefficient;
      if (pair.texture.type == 1) all[ofPair + " PROR"] = &pair.texture.coefficient;
      add(ofPair + " PKCN ", pair.centre.coefficients);
      for (int i = 0; i < countOf(pair.peakFunction.parameters); ++i) {
        add(ofPair + " PKFN " + std::to_string(i) + " ",
            pair.peakFunction.parameters[i].coefficients);
      }
    }
  }
  return all;
}

/// Moves each parameter by an amount of its own, as a very precise refinement would.
void shiftEverything(Run& run) {
  // The first parameter moves by 0.0012666 of itself and each later one by 0.0000321 more. With an
  // esd of 1e-4 of the value, a lost shift is over 12 esds off, and equal values swapped between
  // neighbours in the map about 0.3, both beyond the 0.11 that is allowed. A value of 10 becomes
  // 10.012666, with an esd of 0.0010.
  double fraction = 0.0012345;
  for (const auto& [name, parameter] : profileParameters(run)) {
    fraction += 0.0000321;
    // A proportion of zero would be no shift, so a zero moves by the fraction of 1e-3 instead.
    // This makes the third source's absent zero point and the second phase's absent scale need
    // cards of their own.
    parameter->value += fraction * (parameter->value == 0 ? 1e-3 : parameter->value);
    parameter->esd = std::abs(parameter->value) * 1e-4F;
  }
}

void expectSameParameters(Run& read, Run& written) {
  const std::map<std::string, Refinable*> found = profileParameters(read);
  const std::map<std::string, Refinable*> expected = profileParameters(written);
  // Equal counts come first, since a name that `read` lacks would make at() throw below. A failure
  // here leaves this function only, not the test that called it.
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [name, parameter] : expected) {
    // The angles of a cell of its own are written to a fixed number of decimals.
    const double allowed = name.find("PKCN") == std::string::npos ? 0 : 1e-8;
    EXPECT_NEAR(found.at(name)->value, parameter->value, 0.11 * parameter->esd + allowed) << name;
  }
}

/// The cards, with the reflections of the first source generated and not saved.
std::string regenerating(std::string cards) {
  // Starts at the last RTYP card, which is the first source's since its cards come last. The type
  // there must be 1 or 2: with another type the search would run on and change a digit of the
  // limits. One character replaces another, so the columns stay put.
  const std::size_t type = cards.find_first_of("12", cards.rfind("L RTYP"));
  return cards.replace(type, 1, "3");
}

TEST(NewCrystalData, EveryValueComesBackToItsOwnPhaseAndSource) {
  const ScratchFolder folder;
  SetUpRun first(kCards);
  shiftEverything(first.run);
  const std::string once = first.newFile();
  // The second run overwrites old.kdf and later new.kdn, which is why `once` was kept as text.
  SetUpRun second(regenerating(once));
  expectSameParameters(second.run, first.run);

  // A second round starts from cards that the program laid out itself, with the missing ones
  // already added.
  shiftEverything(second.run);
  const std::string twice = second.newFile();
  SetUpRun third(twice);
  expectSameParameters(third.run, second.run);

  // Cards added in the first round must be found and rewritten in the second, not added again; nor
  // may one be dropped.
  EXPECT_EQ(std::ranges::count(twice, '\n'), std::ranges::count(once, '\n')) << once << twice;
  // No line may be longer than 80 characters.
  EXPECT_THAT(twice, Not(testing::ContainsRegex("[^\n]{81}")));
  // These are not refined, so they must be exactly equal after two rounds, with no allowance for
  // rounding.
  for (int k = 0; k < 3; ++k) {
    const Source& before = first.run.sources[k];
    const Source& after = third.run.sources[k];
    EXPECT_EQ(after.instrument.step, before.instrument.step);
    EXPECT_EQ(after.instrument.wavelengths, before.instrument.wavelengths);
    EXPECT_EQ(after.background.abscissae, before.background.abscissae);
    EXPECT_EQ(after.background.fixedLevels, before.background.fixedLevels);
    EXPECT_EQ(after.excludedLimits, before.excludedLimits);
  }
  // On the PROR card the axis follows the coefficient 0.9.
  EXPECT_EQ(third.run.phases[0].sources[0].texture.axis, Vec3(1, 1, 0.5));
}

TEST(NewCrystalData, KeepsTheUsualLayoutsAndAddsNoCardWithoutNeed) {
  const ScratchFolder folder;
  // Nothing is shifted here, so the values are those of the cards and only their layout is under
  // test.
  const std::string cards = SetUpRun(kCards).newFile();
  // Qualifiers carried over from earlier cards are written out: EXTN follows cards that named *S2
  // and *P2, and so gets both. The last RTYP card goes in as type 2 and comes out as type 1, and
  // ABSC gains its second coefficient. The newline added to each shows that nothing trails the
  // last value.
  for (const std::string line : {
           "Z A comment\nI NCYC 0 PRIN 0\nL SORC CN TF LX\nL PKCN *S2 TYPE 2",
           "L PKCN PARS   10.0000    0.5000",
           "L RTYP    3   8000.00  20000.00    0.0025",
           "L ZERO   -4.0000",
           "L ABSC 1    0.1000    0.0000",
           "L EXTN *S2 *P2 TYPE 1     3.0000",
           "L WVLN 1.5405 1.5443",
           "L TTHM  26.60000\nL BACK -1 20 5 60 7",
           "L RTYP    1    20.000    90.000     0.500",
           "L BACK *S1      1.00000      2.00000",
           "L TFAC *S2 *P1 TYPE 1     0.2000",
           "L PROR *S3 *P2 TYPE 1    1.1000  0.  0.  1.",
       }) {
    EXPECT_THAT(cards, HasSubstr(line + "\n"));
  }
  // The absent zero point and scale are still zero, so no card for them may follow the last one of
  // the file, nor come between SCAL and the end of its section.
  EXPECT_THAT(cards, testing::EndsWith("\nL OMIT 1 0 0\n"));
  EXPECT_THAT(cards, testing::ContainsRegex("\nL SCAL [^\n]*\n\\*\\*\nC "));
}

TEST(NewCrystalData, AnEarlierFileSurvivesAValueThatIsNotFinite) {
  const ScratchFolder folder;
  writeFile("new.kdn", "earlier\n");
  SetUpRun failed(kCards);
  // This phase has no SPHA card of its own, yet the message must name the card that could not be
  // written.
  failed.run.phases[1].scale.value = std::nanf("");
  EXPECT_THAT(stopMessage([&] { failed.newFile(); }), HasSubstr("L SPHA"));
  // The run stops before the earlier contents are touched, so neither an empty nor a half-written
  // file takes their place.
  EXPECT_EQ(readFile("new.kdn"), "earlier\n");
}

}  // namespace
}  // namespace talvex
