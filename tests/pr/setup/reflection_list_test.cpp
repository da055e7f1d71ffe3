/*
 * Checks how the reflection lists of a phase are generated, read from files, tied between sources
 * and saved. A test builds a Silicon, whose constructor writes the input files, queues the console
 * answers and runs the whole setup, so that lists, listing and prompts can be examined once it
 * returns. Several tests then save a list through HKLEBO and read it back with a second Silicon,
 * which holds the written format and the reader together. The answers must be queued in the order
 * of the prompts, since one too many or too few shifts those after it.
 */
#include "pr/setup/reflection_list.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"
#include "pr/output/reflection_files.h"
#include "pr/setup/run_setup.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

/// Silicon (Fd-3m, a = 5.431) seen by 1.5 A neutrons in one source for each of `ranges`, the text
/// of an L RTYP card.
class Silicon {
 public:
  Silicon(const std::string& type, const std::vector<std::string>& ranges,
          const std::string& reflectionFiles = "", const std::string& moreCards = "") {
    std::string kinds;
    std::string scales;
    std::string sourceCards;
    std::string factorCards;
    std::string peakCards;
    // The crystal data file is asked for first, then whatever the reflection lists need, and then
    // an observation file for each source.
    std::string answers = "run\n" + reflectionFiles;
    for (int k = 0; k < countOf(ranges); ++k) {
      const std::string source = "*S" + std::to_string(k + 1);
      kinds += " CN";
      scales += " 1";
      // Only the first card of the group names the source. The others rely on that qualifier
      // staying in force, so their order matters.
      sourceCards += "L PKCN " + source + " TYPE 1\nL WVLN 1.5\nL ZERO 0\nL BACK 2 1\nL RTYP " +
                     ranges[k] + "\n";
      factorCards += "F " + source + " SI 1 0.4\n";
      peakCards += "L PKFN " + source + " TYPE 1\nL PKFN SIGM 8 0 0 0.04\n";
      answers += "run\n";
    }
    // The ** line ends the cards of the sources, and those after it belong to the phase.
    writeFile("run.kdf", "I PRFC 1\nL SORC" + kinds + "\nL SCAL" + scales + "\n" + sourceCards +
                             "**\nC 5.431\nS GRUP 227\nA SI 1/8 1/8 1/8 0\n" + factorCards +
                             "L REFI " + type + "\n" + peakCards + moreCards);
    writeFile("run.dat", "20 1\n21 1\n");
    console.keyboard.str(answers);
    SETUP_TALVEX(run);
  }

  Phase& phase() { return run.phases[0]; }

  /// h^2 + k^2 + l^2 of each reflection in a source.
  std::vector<double> sums(int source = 0) {
    // The sum is the same for equivalent reflections, so tests need not know which of them the
    // program lists. In this cubic cell the spacing is 5.431 / sqrt(sum), so a larger sum means a
    // higher angle.
    std::vector<double> result;
    for (const Reflection& reflection : reflectionsIn(phase(), source)) {
      result.push_back(SCALPR(reflection.indices, reflection.indices));
    }
    return result;
  }

  void save(const std::string& answers) {
    console.keyboard.str(answers);
    HKLEBO(run, 0, false);
  }

  // The order of these three members matters: files is built from console.listing, and run from
  // both.
  ScriptedConsole console;
  FileTable files{console.listing};
  Run run{console.listing, files};
};

// Fractions are lost in the rounding, so this suits whole indices only. The listing uses a width
// of 4 and the reflection files 5.
std::string indicesOf(const Reflection& reflection, int width) {
  std::string text;
  for (const double h : reflection.indices) text += field::I(rounded(h), width);
  return text;
}

class ReflectionLists : public testing::Test {
  ScratchFolder folder_;
};

TEST_F(ReflectionLists, HoldWhatTheGroupAllowsWithinEachSourcesRange) {
  // The sums 3, 8, 11, 12 and 16 fall at 27.7, 46.0, 54.5, 57.2 and 67.1 degrees, and the L OMIT
  // card takes out 12, as -2 2 -2 is equivalent to 2 2 2. Sum 4, at 32.1 degrees, lies in both
  // ranges, but only the source with the negative type lists it.
  Silicon silicon("RIET", {"3 20 70", "-3 30 50"}, "", "L OMIT -2 2 -2\n");
  EXPECT_THAT(silicon.sums(0), ElementsAre(3, 8, 11, 16));
  EXPECT_THAT(silicon.sums(1), ElementsAre(4, 8));

  const Reflection& first = silicon.phase().reflections[0];
  const double theta = std::asin(1.5 * std::sqrt(3) / (2 * 5.431));
  EXPECT_NEAR(first.position, 2 * DEGREE(theta), 1e-4);
  EXPECT_LT(first.window.low, first.position);
  EXPECT_GT(first.window.high, first.position);

  // F(111) squared is 32 b^2 in the diamond structure.
  const double intensity = 8 * 32 * 0.16 / (std::sin(theta) * std::sin(2 * theta));
  // Eight atoms of b = 0.4 give F(0,0,0) = 3.20, and 32 x 0.16 gives the 5.120 for F(111) squared.
  // The intensity has the multiplicity 8 as a further factor.
  const std::string& listed = silicon.console.listed();
  EXPECT_THAT(listed, HasSubstr("Nuclear F(0,0,0)   is         3.20"));
  EXPECT_THAT(listed, HasSubstr("     1 " + indicesOf(first, 4) + "      27.677   3.13559  8"));
  EXPECT_THAT(listed, HasSubstr("    5.120" + field::F(intensity, 12, 3) + "\n"));
  EXPECT_THAT(listed, HasSubstr("\n     5*"));
}

TEST_F(ReflectionLists, AFileIsSortedAndRidOfRepeatsAndStrays) {
  // A generated list shows which of the equivalent indices the program uses, so that the file
  // below can name them.
  Silicon generated("CAIL", {"2 20 50"});
  const std::string low = indicesOf(generated.phase().reflections[0], 5);
  const std::string high = indicesOf(generated.phase().reflections[1], 5);
  // The first entry of a repeated reflection counts, so 50 with esd 2 survives and 7 does not. The
  // strays are an equivalent outside the unit, the origin, and 9 9 9, which is out of reach at
  // this wavelength.
  writeFile("a.hkl", high + " 50 2\n" + low + " 0\n" + high + " 7\n-1 -1 -1\n0 0 0\n9 9 9\n");
  Silicon silicon("CAIL", {"1 20 50"}, "a\n");
  EXPECT_THAT(silicon.sums(), ElementsAre(3, 8));
  EXPECT_EQ(silicon.phase().reflections[0].intensity.value, 1);
  EXPECT_THAT(silicon.console.shown(), HasSubstr("Give name of File to read h,k,l list *P1 *S1"));
  EXPECT_THAT(silicon.console.listed(),
              HasSubstr("\n\n Reflection -1.0 -1.0 -1.0 not in given unit -- IGNORED\n"));

  // The file a.hkl exists already, so the name is followed by a y that allows it to be
  // overwritten.
  silicon.save("a\ny\n");
  EXPECT_EQ(readFile("a.hkl"), low + "     1.00000E+00     0.00000E+00\n" + high +
                                   "     5.00000E+01     2.00000E+00\n");
  EXPECT_THAT(stopMessage([] { Silicon("LEBI", {"3 80 90"}, "a\n"); }),
              HasSubstr("no reflections found in data limits"));
}

TEST_F(ReflectionLists, AFileHoldsWholeIndicesOrSatellites) {
  const struct {
    const char* line;
    const char* propagation;
    const char* stop;  // or none
  } cases[] = {
      {"  1.9    0    0", "", "a.hkl, line 2: the indices  1.9000  0.0000  0.0000 are not whole"},
      {"2 2 0.5 7", "", "line 2: the indices  2.0000  2.0000  0.5000 are not whole numbers"},
      {"   2.00000    2.00000    0.00000  0.100E+01", "", nullptr},
      {"2 2.00005 -0 3", "", nullptr},
      {"2 2 0.5 7", "Q PROP 0 0 0.5\n", nullptr},
      {"1 1 1.3", "Q PROP 0 0 0.5\n", "line 2: the indices  1.0000  1.0000  1.3000 are not"},
      {"1 1 0.5", "Q PROP 0 0 0\n", "nor those of a satellite G + k or G - k"},
  };
  for (const auto& each : cases) {
    writeFile("a.hkl", std::string("1 1 1 5\n") + each.line + "\n");
    // With a Q PROP card the setup asks for the smallest magnetic spacing before it asks for the
    // file, so that answer has to come first.
    const std::string answers = std::string(*each.propagation ? "0.1\n" : "") + "a\n";
    const auto read = [&] { Silicon("LEBI", {"1 20 50"}, answers, each.propagation); };
    if (each.stop) {
      EXPECT_THAT(stopMessage(read), HasSubstr(each.stop)) << each.line;
    } else {
      EXPECT_NO_THROW(read()) << each.line;
    }
  }
}

TEST_F(ReflectionLists, AFileHasATitleOnlyOnItsFirstLine) {
  const struct {
    const char* file;
    const char* stop;  // or none
  } cases[] = {
      {"\nSilicon, cycle 4\n1 1 1 5\n2 2 0 7\n", nullptr},
      {"1 1 1 5\nSilicon, cycle 4\n2 2 0 7\n", "a.hkl, line 2: letters on data file, where only"},
      {"Silicon\ncycle 4\n1 1 1 5\n", "a.hkl, line 2: letters on data file"},
      {"1 1 1 5\n2 2 0 7\nthe end\n", "a.hkl, line 3: letters on data file"},
  };
  for (const auto& each : cases) {
    writeFile("a.hkl", each.file);
    // The object is built directly in the caller's temporary, which lives to the end of the full
    // expression, long enough for its title to be compared.
    const auto read = [] { return Silicon("LEBI", {"1 20 50"}, "a\n"); };
    if (each.stop) {
      EXPECT_THAT(stopMessage(read), HasSubstr(each.stop)) << each.file;
    } else {
      EXPECT_EQ(read().phase().crystal.title, "Silicon, cycle 4");
    }
  }
}

TEST_F(ReflectionLists, AFileGivesBackTheIntensitiesAndEsdsThatItWasGiven) {
  // A float can need nine significant digits to come back unchanged, so these values would show a
  // writer that rounds to fewer.
  const std::vector<Refinable> given = {{33.145F, kNotRefined, 0.029F},
                                        {1.2345678e-7F, kNotRefined, 3.3333333e5F},
                                        {-1.234567e12F, kNotRefined, 0.1F},
                                        {0.0F, kNotRefined, 7.0F / 3}};
  for (const std::string type : {"CAIL", "LEBI", "DILS"}) {
    Silicon first(type, {"2 20 80"});
    ASSERT_GE(countOf(first.phase().reflections), 4);
    for (int r = 0; r < 4; ++r) first.phase().reflections[r].intensity = given[r];
    first.save(type + "\n");
    Silicon second(type, {"1 20 80"}, type + "\n");
    for (int r = 0; r < 4; ++r) {
      const Refinable& read = second.phase().reflections[r].intensity;
      // An intensity of 0 would never leave 0 when shared out, so it starts again from 1.
      const Real value = given[r].value == 0 && type != "DILS" ? 1.0F : given[r].value;
      EXPECT_EQ(read.value, value) << type << r;
      EXPECT_EQ(read.esd, given[r].esd) << type << r;
    }
  }
  // Files of three digits are read as ever.
  writeFile("a.hkl", "    1    1    1  0.331E+02  0.290E-01\n");
  const Refinable old = Silicon("CAIL", {"1 20 50"}, "a\n").phase().reflections[0].intensity;
  EXPECT_EQ(old.value, 33.1F);
  EXPECT_EQ(old.esd, 0.029F);
}

TEST_F(ReflectionLists, AFileSatelliteOfAForbiddenPointIsLeftOutAsFromAList) {
  // In a lattice centred on the faces, 2 1 0 and 2 1 1 are forbidden, and so is every satellite
  // 2 1 1/2 of theirs; 1 1 1/2 is one of 1 1 1.
  writeFile("a.hkl", "1 1 0.5 5\n2 1 0.5 7\n");
  Silicon read("LEBI", {"1 10 90"}, "0.1\na\n", "Q PROP 0 0 0.5\n");
  std::vector<std::string> found;
  for (const Reflection& r : reflectionsIn(read.phase(), 0)) {
    found.push_back(field::eachF(r.indices, 5, 1) + (r.satelliteSign != 0 ? " satellite" : ""));
  }
  EXPECT_THAT(found, ElementsAre("  1.0  1.0  0.5 satellite"));
  EXPECT_THAT(read.console.listed(),
              HasSubstr(" Reflection  2.0000  1.0000  0.5000 is a satellite only of points that"));
}

TEST_F(ReflectionLists, TheSmallestMagneticSpacingLimitsTheSatellitesOfAFileAsOfAList) {
  const std::string k = "Q PROP 0 0 0.5\n";
  const auto satellites = [](Silicon& silicon) {
    std::vector<std::vector<double>> found;
    for (const Reflection& r : reflectionsIn(silicon.phase(), 0)) {
      const double d = 1 / VCTMOD(silicon.phase().crystal.cell.reciprocal, r.indices);
      if (r.satelliteSign != 0) found.push_back({r.indices[0], r.indices[1], r.indices[2], d});
    }
    return found;
  };
  // A limit of 0.1 lets through all satellites in the range, so the saved file offers more than a
  // limit of 3.0 should keep.
  Silicon all("LEBI", {"2 20 50"}, "0.1\n", k);
  all.save("a\n");
  const auto offered = satellites(all);
  // Spacings on both sides of 3 must be present, or the comparison below would pass without the
  // limit doing anything.
  ASSERT_TRUE(std::ranges::any_of(offered, [](const auto& s) { return s[3] < 3; }));
  ASSERT_TRUE(std::ranges::any_of(offered, [](const auto& s) { return s[3] >= 3; }));

  Silicon generated("LEBI", {"2 20 50"}, "3.0\n", k);
  Silicon read("LEBI", {"1 20 50"}, "3.0\na\n", k);
  EXPECT_EQ(satellites(read), satellites(generated));
  for (const auto& kept : satellites(read)) EXPECT_GE(kept[3], 3);
  EXPECT_EQ(read.sums(), generated.sums());
}

TEST_F(ReflectionLists, OwnWidthsAreSeededOnceAndThenComeFromTheFile) {
  for (const std::string type : {"APES", "SAPS"}) {
    Silicon first(type, {"2 20 50"});
    EXPECT_TRUE(first.phase().needsSeeding);
    EXPECT_FALSE(first.run.control.calculateOnly);
    // A reference into the list, so the changes made through it are what save() writes.
    Reflection& changed = first.phase().reflections[1];
    EXPECT_EQ(changed.intensity.value, 1);
    EXPECT_GT(changed.widths[0].value, 0);
    EXPECT_EQ(changed.widths[0].value, changed.computedWidths[0]);
    changed.intensity = {-1.234567e12F, kNotRefined, 5};
    changed.widths[0] = {7.654321e-4F, kNotRefined, 1e-5F};
    first.save(type + "\n");

    Silicon second(type, {"1 20 50"}, type + "\n");
    EXPECT_FALSE(second.phase().needsSeeding);
    const Reflection& read = second.phase().reflections[1];
    EXPECT_EQ(read.intensity.value, changed.intensity.value);
    EXPECT_EQ(read.widths[0].value, changed.widths[0].value);
    EXPECT_EQ(read.widths[0].esd, changed.widths[0].esd);
    // The file replaces the widths in use, while the computed ones still follow from the peak
    // cards.
    EXPECT_EQ(read.computedWidths[0], changed.computedWidths[0]);

    changed.widths[0].value = -1e-3F;
    first.save(type + "\ny\n");
    EXPECT_THAT(stopMessage([&] { Silicon(type, {"1 20 50"}, type + "\n"); }),
                HasSubstr("on the reflection file is negative"));
  }
}

TEST_F(ReflectionLists, LaterSourcesShareTheDampedIntensitiesOfTheFirst) {
  Silicon silicon("DILS", {"2 20 50", "2 40 56"});
  std::vector<Reflection>& reflections = silicon.phase().reflections;
  std::vector<int> links;
  for (const Reflection& reflection : reflections) links.push_back(reflection.link);
  // The second source shares sum 8 with the first and so links to its entry 1. Sum 11, at 54.5
  // degrees, is beyond the first source's 50 and has nothing to link to.
  ASSERT_THAT(links, ElementsAre(0, 1, 1, Reflection::kNoLink));
  EXPECT_THAT(silicon.console.listed(), HasSubstr(" Reflection " + indicesOf(reflections[3], 4) +
                                                  " fixed at zero as not in list for source 1"));
  reflections[1].intensity = {250, kNotRefined, 4};
  // The blank answer passes over the first source, so b.hkl is the list of the second. It shows
  // 250 although only the entry of the first source was changed.
  silicon.save("\nb\n");
  EXPECT_EQ(readFile("b.hkl"), indicesOf(reflections[2], 5) + "     2.50000E+02     4.00000E+00\n" +
                                   indicesOf(reflections[3], 5) +
                                   "     0.00000E+00     0.00000E+00\n");
}

TEST_F(ReflectionLists, AStructureSavesOnlyIndicesAndOnlyWhereAsked) {
  // The new L RTYP card of type 0 says 1, so it too is read from the file next time.
  Silicon silicon("RIET", {"3 20 50", "2 20 30", "0 20 30"});
  // One fractional index is enough to write the lists with decimals: b.hkl has them too, though
  // the indices of its own source are whole.
  silicon.phase().reflections.back().indices = {1, -1, 1.0 / 3};
  silicon.save("b\nc\n");
  EXPECT_THAT(silicon.console.shown(),
              Not(HasSubstr("Give name for HKL list for source  1 and phase  1")));
  EXPECT_EQ(readFile("b.hkl"), "   1.00000    1.00000    1.00000\n");
  EXPECT_EQ(readFile("c.hkl"), "   1.00000   -1.00000    0.33333\n");
}

TEST_F(ReflectionLists, TheCrystalDataNeverGiveWayToAList) {
  Silicon silicon("RIET", {"2 20 30"});
  // The refused name is recognised despite the leading "./", and the prompt is repeated. The next
  // answer is therefore taken as a file name and not as leave to overwrite, which gives yes.hkl.
  silicon.save("./run.kdf\nyes\n");
  EXPECT_THAT(readFile("run.kdf"), HasSubstr("L SORC"));
  EXPECT_THAT(silicon.console.shown(),
              HasSubstr(" *** ERROR File ./run.kdf is read by this run and cannot be overwritten"));
  EXPECT_EQ(readFile("yes.hkl"), "    1    1    1\n");
}

}  // namespace
}  // namespace talvex
