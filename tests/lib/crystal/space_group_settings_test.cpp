// Every symbol that S GRUP takes against the operators of International Tables, as an independent
// library writes them, and symbols with other lattice letters against the operators of the
// primitive setting with the centring added, or their refusal (tools/write-space-group-settings
// made space_group_settings.txt).

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "lib/crystal/symmetry.h"
#include "support/card_text.h"
#include "support/crystal_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

/// An operator with its translation in 24ths of an edge, brought into the cell.
using Operator = std::array<int, 12>;

Operator operatorOf(const Mat3& rotation, const Vec3& translation) {
  Operator op;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) op[3 * row + column] = rotation[row][column];
    const int units = static_cast<int>(std::lround(24 * translation[row]));
    op[9 + row] = (units % 24 + 24) % 24;
  }
  return op;
}

/// A term such as "1/2" or "3/4"; a whole number is no translation.
double fractionOf(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

/// Reads a triplet as the table writes it, such as "-x+y,-x,z+2/3".
std::pair<Mat3, Vec3> tripletOf(const std::string& text) {
  Mat3 rotation;
  Vec3 translation;
  std::istringstream rows(text);
  std::string row;
  for (int i = 0; i < 3 && std::getline(rows, row, ','); ++i) {
    rotation[i] = Vec3();
    std::string number;
    int sign = 1;
    for (std::size_t at = 0; at <= row.size(); ++at) {
      const char c = at < row.size() ? row[at] : '+';
      if (c == '+' || c == '-') {
        if (!number.empty()) translation[i] += sign * fractionOf(number);
        number.clear();
        sign = c == '-' ? -1 : 1;
      } else if (c >= 'x' && c <= 'z') {
        rotation[i][c - 'x'] = sign;
      } else {
        number += c;
      }
    }
  }
  return {rotation, translation};
}

struct Setting {
  std::string symbol;  ///< as it follows S GRUP
  int number = 0;
  std::set<Operator> operators;  ///< every operator, with every centring translation
  bool inTables = true;          ///< a setting of International Tables, not another lattice letter
  bool refused = false;          ///< the symbol names no group
};

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::vector<Setting> tabulatedSettings() {
  std::ifstream file(TALVEX_SOURCE_DIR "/tests/lib/crystal/space_group_settings.txt");
  std::vector<Setting> settings;
  bool inTables = true;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("# Another lattice letter")) inTables = false;
    if (line.starts_with('#')) continue;
    std::array<std::string, 4> fields;
    std::istringstream parts(line);
    for (std::string& field : fields) std::getline(parts, field, '|');
    const std::string symbol = fields[0].substr(0, fields[0].find_last_not_of(' ') + 1);
    if (fields[1] == " refused") {
      settings.push_back({symbol, 0, {}, inTables, true});
      continue;
    }
    Setting setting{symbol, std::stoi(fields[1]), {}, inTables};
    for (const std::string& triplet : wordsOf(fields[2])) {
      const auto [rotation, translation] = tripletOf(triplet);
      for (const std::string& centring : wordsOf(fields[3])) {
        Vec3 c;
        std::istringstream components(centring);
        std::string component;
        for (int i = 0; i < 3 && std::getline(components, component, ','); ++i) {
          c[i] = fractionOf(component);
        }
        setting.operators.insert(operatorOf(rotation, translation + c));
      }
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

/// Every operator of the group that the program builds, the centre's half included.
std::set<Operator> operatorsOf(const SymmetryOperators& group) {
  std::set<Operator> operators;
  for (const SymmetryOperator& op : group.operators) {
    for (const double sign : {1.0, group.centric ? -1.0 : 1.0}) {
      for (const Vec3& centring : group.centring) {
        operators.insert(operatorOf(sign * op.rotation, sign * op.translation + centring));
      }
    }
  }
  return operators;
}

TEST(SpaceGroupSettings, EverySymbolGivesTheOperatorsOfItsSettingOrStops) {
  const std::vector<Setting> settings = tabulatedSettings();
  ASSERT_EQ(settings.size(), 5377u);
  int wrong = 0, tabulated = 0, centred = 0, refused = 0;
  for (const Setting& setting : settings) {
    ScriptedConsole console;
    SymmetryOperators group;
    const std::string stop =
        stopMessage([&] { group = SYMOP(sectionOf("S GRUP " + setting.symbol), console.listing); });
    tabulated += setting.inTables;
    centred += !setting.inTables && !setting.refused;
    refused += setting.refused;
    if (setting.refused) {
      // With the way out.
      const bool stopped = stop.find("give the generators on S cards") != std::string::npos;
      wrong += !stopped;
      EXPECT_TRUE(stopped) << setting.symbol << ": " << stop;
      continue;
    }
    const bool same = stop == "did not stop" && operatorsOf(group) == setting.operators;
    wrong += !same;
    EXPECT_TRUE(same) << setting.symbol << " (group " << setting.number << "): " << stop;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(tabulated, 755);
  EXPECT_EQ(centred, 892);
  EXPECT_EQ(refused, 3730);
}

const Setting& settingOf(const std::vector<Setting>& settings, const std::string& symbol) {
  return *std::find_if(settings.begin(), settings.end(),
                       [&](const Setting& setting) { return setting.symbol == symbol; });
}

TEST(SpaceGroupSettings, ASymbolIsReadToTheEndOfTheCard) {
  const std::set<Operator> expected = settingOf(tabulatedSettings(), "P N M A").operators;
  for (std::size_t column = 14; column <= kCardWidth; column += 11) {
    std::string card = "S GRUP P N M";
    card.resize(column - 1, ' ');
    card += 'a';
    ScriptedConsole console;
    EXPECT_EQ(operatorsOf(SYMOP(sectionOf(card), console.listing)), expected) << card;
  }
}

/// How reading the symbol on an S GRUP card stops, or "did not stop".
std::string stopOnSymbol(const std::string& symbol) {
  return stopMessage([&] {
    ScriptedConsole console;
    SYMOP(sectionOf("S GRUP " + symbol), console.listing);
  });
}

TEST(SpaceGroupSettings, ASymbolOfNoSettingStopsTheRun) {
  // Each would be read as another group, or as this one about another origin.
  for (const std::string symbol :
       {"P 2 1 2", "P 21 21 M", "P 2/M 2/M 2/M", "P 21/B", "P 1 21/B 1", "P 1 1 21/C", "P 2 2",
        "C 4 2 21", "C -4 2 B", "P 6 M 2", "P 4 21 21", "P 3 2", "C 3"}) {
    EXPECT_THAT(stopOnSymbol(symbol),
                testing::AnyOf(HasSubstr("give the generators on S cards"),
                               HasSubstr("Slash other than within first symbol")))
        << symbol;
  }
}

TEST(SpaceGroupSettings, TheTableHoldsTheSymbolsThatOtherReadingsMisread) {
  // Taken as other groups, with other centrings, or about other origins.
  const std::vector<Setting> settings = tabulatedSettings();
  const auto refused = [&](const std::string& symbol) {
    const auto found = std::ranges::find(settings, symbol, &Setting::symbol);
    EXPECT_NE(found, settings.end()) << symbol;
    return found != settings.end() && found->refused;
  };
  for (const std::string symbol :
       {"P 4/M C M", "P 4 C M", "P -4 3 C", "P 41/A", "P M -3 C", "C 3", "C 6/M M M", "A 4/M M M",
        "C 41/A M D", "P 1 21/D 1", "C 1 2/D 1", "P A -3 D", "C D -3 C"}) {
    EXPECT_TRUE(refused(symbol)) << symbol;
  }
  for (const std::string symbol : {"C -1", "F 1 2/M 1", "B 2/M", "C 1 1 2/M", "C 1 21/N 1",
                                   "A 1 21/C 1", "I 21/N", "C 4 2 2", "F 4/M M M"}) {
    EXPECT_FALSE(refused(symbol)) << symbol;
  }
}

TEST(SpaceGroupSettings, ATextThatIsNoSymbolStopsWithItsReason) {
  // An e glide is given the letter that the tables give for it: the one of the same group.
  const std::pair<std::string, int> eGlides[] = {
      {"C M C E", 64}, {"B M E B", 64}, {"A E M 2", 39}, {"C C C E", 68}, {"C M M E", 67}};
  const std::vector<Setting> settings = tabulatedSettings();
  for (const auto& [symbol, number] : eGlides) {
    const std::string stop = stopOnSymbol(symbol);
    EXPECT_THAT(stop, HasSubstr(symbol + " has an e glide"));
    const std::string written = stop.substr(stop.rfind("as in ") + 6);
    const auto setting = std::ranges::find(settings, written, &Setting::symbol);
    ASSERT_NE(setting, settings.end()) << written;
    EXPECT_TRUE(setting->inTables && setting->number == number) << symbol << " as " << written;
  }
  const std::pair<std::string, std::string> others[] = {
      {"P 21/C   MONOCLINIC", "and MONOCLINIC is no part of a symbol"},
      {"P N M A ! PBNM", "and ! is no part of a symbol"},
      {"P 21 21 21 21", "at most three parts after its lattice letter"},
      {"P 21/C 1 1 1", "at most three parts after its lattice letter"},
      {"P N MA", "and MA is no part of a symbol"},
      {"C M C E ! CMCE", "and ! is no part of a symbol"},
      // An e glide lies only in the face that an A, B or C lattice centres: these would be
      // pointed to other groups (P M M A, C C M M, I M M A, F D D D).
      {"P M M E", "P M M E is not the symbol of a setting in International Tables, and an e glide"},
      {"C E M M", "C E M M is not the symbol of a setting in International Tables, and an e glide"},
      {"I M M E", "I M M E is not the symbol of a setting in International Tables, and an e glide"},
      {"F E E E", "F E E E is not the symbol of a setting in International Tables, and an e glide"},
      {"P 21/C E", "P 21/C E is not the symbol of a setting"},
      {"PNMA", "is not a short symbol with blanks between its parts"}};
  for (const auto& [symbol, reason] : others) {
    EXPECT_THAT(stopOnSymbol(symbol), testing::AllOf(HasSubstr(reason), Not(HasSubstr("as in "))))
        << symbol;
  }
}

TEST(SpaceGroupSettings, LanthanumCuprateInItsOwnSettingHasTheSitesOfItsGroup) {
  // Cmca seen along b, c and a: La and O2 on 8f, Cu on 4a and O1 on 8e.
  const CrystalFromCards read(
      "S GRUP B M A B\nC 5.35 5.40 13.15\nA LA 0 -0.007 0.362\nA CU 0 0 0\n"
      "A O1 1/4 1/4 -0.007\nA O2 0 0.03 0.183");
  std::vector<int> multiplicities;
  for (const auto& atom : read.crystal.atoms) multiplicities.push_back(atom.multiplicity);
  EXPECT_EQ(multiplicities, std::vector<int>({8, 4, 8, 8}));
}

}  // namespace
}  // namespace talvex
