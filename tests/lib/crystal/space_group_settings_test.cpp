// Every symbol that S GRUP takes against the operators of International Tables, as an independent
// library writes them (tools/write-space-group-settings made space_group_settings.txt).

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
  bool inTables = true;          ///< a setting of International Tables, not another cell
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
    if (line == "# Other cells") inTables = false;
    if (line.starts_with('#')) continue;
    std::array<std::string, 4> fields;
    std::istringstream parts(line);
    for (std::string& field : fields) std::getline(parts, field, '|');
    Setting setting{fields[0].substr(0, fields[0].find_last_not_of(' ') + 1),
                    std::stoi(fields[1]),
                    {},
                    inTables};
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
  ASSERT_EQ(settings.size(), 776u);
  int wrong = 0, refused = 0;
  for (const Setting& setting : settings) {
    ScriptedConsole console;
    SymmetryOperators group;
    const std::string stop =
        stopMessage([&] { group = SYMOP(sectionOf("S GRUP " + setting.symbol), console.listing); });
    if (stop != "did not stop") {
      // Only a cell that the tables do not give may be refused, and then with the way out.
      ++refused;
      EXPECT_FALSE(setting.inTables) << setting.symbol << ": " << stop;
      EXPECT_THAT(stop, HasSubstr("give the generators on S cards")) << setting.symbol;
      continue;
    }
    const bool same = operatorsOf(group) == setting.operators;
    wrong += !same;
    EXPECT_TRUE(same) << setting.symbol << " (group " << setting.number << ")";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(refused, 2);  // C 4 2 21 and C -4 2 B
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

TEST(SpaceGroupSettings, ASymbolOfNoSettingStopsTheRun) {
  // Each would be read as another group, or as this one about another origin.
  for (const std::string symbol :
       {"C M C B", "P 2 1 2", "P 21 21 M", "P 2/M 2/M 2/M", "P 21/B", "P 1 21/B 1", "P 1 1 21/C",
        "P 21 21 21 21", "P 2 2", "C 4 2 21", "C -4 2 B", "P 6 M 2", "P 4 21 21", "P 3 2"}) {
    EXPECT_THAT(stopMessage([&] {
                  ScriptedConsole console;
                  SYMOP(sectionOf("S GRUP " + symbol), console.listing);
                }),
                testing::AnyOf(HasSubstr("give the generators on S cards"),
                               HasSubstr("give it so, or give the number")))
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
