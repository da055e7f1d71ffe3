/*
 * Checks that refined parameters survive being written to a new crystal data file and read again.
 * One run refines kCards and its values are taken from run.val; a second run starts from the
 * run.kdn that the first left, and its values, with their last shift undone, must match.
 * valuesInFile() serves both sides, and since both runs use the same file names, the first run's
 * values have to be read before the second begins.
 */
#include <gmock/gmock.h>

#include <map>
#include <tuple>

#include "support/whole_run.h"

namespace talvex {
namespace {

// Three kinds of source and two phases, with cards that begin with their qualifiers, a background
// of each refinable kind, and values far from the usual fields.
const std::string kCards = R"(I NCYC 2 PRIN 0 PVAL 4
L SORC CN LX TF
L PKCN *S1 TYPE 2
L WVLN 1.9001
L RTYP 3 30 100 0.0025
L WGHT 1
L *S1 ZERO 0.021
L BACK 5 25 130 50 111.5 80 90
L BACK 101 95
L ABSC 1 0.21 0.051
L PKCN *S2 TYPE 1
L WVLN 1.5405 1.5443
L TTHM 26.6
L RTYP 3 25 80 0.1
L WGHT 1
L *S2 ZERO -0.041
L *S2 BACK 2 200 21.5 -5 3 2 1 0.5 0.25 0.125 0.0625
L PKCN *S3 TYPE 1
L PKCN 20.01 0.57
L THE2 140
L RTYP 3 12000 33000 0.001
L WGHT 1
L ZERO 2.5
L BACK 4 100 7.5
L SCAL 901 31 9500
L VARY *S1 SCAL *S2 SCAL *S3 SCAL *S1 ZERO 1 *S2 ZERO 1 *S3 ZERO 1
L VARY *S1 PKCN 1 *S3 PKCN 1
L VARY *S1 ALL BACK *S2 ALL BACK *S3 ALL BACK *S1 ABSC 1 *S2 TTHM
**
C 4.5941 4.5941 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.41 0.91
A O 0.3051 0.3051 0 0.6
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 2 12 8 9
F TI -1 0.2 1.8
F O 2 5 10 3
F *S3 TI 1 -0.34
F O 1 0.58
L REFI RIET
L *S1 TFAC TYPE 1 0.11
L PROR *S1 TYPE 1 0.81 0 0 1
L EXTN *S3 TYPE 1 25.5
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0.031 -0.02 0.04
L PKFN *S2 TYPE 1
L PKFN *S3 TYPE 1
L *S2 PKFN SIGM 64 0.01 -0.005 0.0201
L PKFN *S3 SWCH 0 0 0
L PKFN TAUF 8 10 5
L PKFN TAUS 8 20 9.1
L PKFN SIGM 8 900 200 0
L VARY ALL CELL O X TI ITF O ITF TI SITE *S1 TI SCAT
L VARY *S1 TFAC *S1 PROR *S3 EXTN *S1 SIGM W *S2 SIGM W *S3 SIGM 2
**
C 4.2111 4.2111 4.2111 90 90 90
S GRUP 225
A MG 0 0 0 0.31
F *S1 MG 1 0.5375
F *S2 MG 2 8 4 4
F *S3 MG 1 0.54
L REFI RIET
L SPHA 0.55
L PKFN *S1 TYPE 1
L PKFN SIGM 64 0 0 0.0501
L PKFN *S2 TYPE 1
L PKFN SIGM 64 0 0 0.03
L PKFN *S3 TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 8 10 5
L PKFN TAUS 8 20 9
L PKFN SIGM 8 900 200 0
L VARY SPHA ALL CELL MG ITF *S2 TFAC *S1 SIGM W *S3 ZERO 1
)";

struct Value {
  double value = 0;
  double esd = 0;
};

using Key = std::tuple<int, int, std::string>;  // phase, source, name

/// From run.val: the newest value of each parameter, or the one that its latest shift left behind.
std::map<Key, Value> valuesInFile(bool beforeShift) {
  // Keyed by phase, source and name together, since the same name, such as a width or a cell
  // constant, can occur in several phases or sources.
  std::map<Key, Value> values;
  std::istringstream lines(readFile("run.val"));
  std::string line;
  // Drops the first line, which is not parsed as a value.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // Fields are cut by column, not by spaces. A phase or source left blank reads as 0.
    std::istringstream fields(line.substr(0, 13));
    int phase = 0;
    int source = 0;
    fields >> phase >> source;
    std::string name;
    std::istringstream words(line.substr(13, 14));
    // Joins the words with single spaces, so padding inside the name column cannot make two keys
    // of one parameter.
    for (std::string word; words >> word;) name += (name.empty() ? "" : " ") + word;
    // A blank or non-numeric field makes stod throw, and a line too short for its column makes
    // substr throw, so a changed layout ends the test with an exception.
    const double value = std::stod(line.substr(27, 13));
    const double esd = std::stod(line.substr(41, 13));
    const double ratio = std::stod(line.substr(55, 13));
    const Key key{phase, source, name};
    if (beforeShift) {
      // The ratio is shift over esd, so ratio times esd is the shift: 4.5950 with esd 0.0002 and
      // ratio 2 started from 4.5946. try_emplace keeps the first line of a key, while the branch
      // below lets later lines overwrite earlier ones.
      values.try_emplace(key, Value{value - ratio * esd, esd});
    } else {
      values[key] = {value, esd};
    }
  }
  return values;
}

TEST(NewCrystalDataFile, EveryRefinedValueReadsBackAtItsPhaseAndSource) {
  const ScratchFolder folder;
  // The counts come from cards with a slightly different O position and SPHA, so the refinement
  // below does not start at the values behind its data.
  simulateCounts(
      replaced(replaced(kCards, "0.3051 0.3051", "0.3041 0.3041"), "L SPHA 0.55", "L SPHA 0.56"));
  const WholeRun first = runTalvex(kCards);
  ASSERT_EQ(first.status, 0) << first.screen;
  const std::map<Key, Value> refined = valuesInFile(false);
  // Keeps the loop below from passing on an empty or nearly empty table.
  ASSERT_GT(refined.size(), 40U);

  const std::string renewed = withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0 PVAL 4");
  const WholeRun second = runTalvex(renewed);
  ASSERT_EQ(second.status, 0) << second.screen << renewed;
  const std::map<Key, Value> readBack = valuesInFile(true);
  // Equal sizes, together with the lookup of every refined key below, mean that the second run has
  // no extra parameters either.
  EXPECT_EQ(readBack.size(), refined.size());
  for (const auto& [key, value] : refined) {
    const auto& [phase, source, name] = key;
    SCOPED_TRACE(name + " of phase " + std::to_string(phase) + " in source " +
                 std::to_string(source));
    // Fatal, because at() below would throw on a missing key.
    ASSERT_TRUE(readBack.contains(key)) << renewed;
    // The file of values gives six digits, and the shift/esd of the second run only five.
    EXPECT_NEAR(readBack.at(key).value, value.value,
                0.1 * value.esd + 2e-5 * std::abs(value.value) + 1e-9)
        << renewed;
  }
}

}  // namespace
}  // namespace talvex
