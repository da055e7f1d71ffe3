#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "pma/talvex.h"
#include "support/sample_cards.h"
#include "support/scratch_folder.h"
#include "support/whole_run.h"

// Whole runs whose answers are piped to them, one to a line, as a user at a shell gives them.
namespace talvex {

/// The files of a folder by name, with their contents.
using Folder = std::map<std::string, std::string>;

inline Folder folderContents() {
  Folder contents;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_regular_file() ? readFile(name) : "(not a file)";
  }
  return contents;
}

/// Runs the program with these answers, in a new folder that holds these files.
struct PipedRun {
  PipedRun(const Folder& files, const std::string& answers, const std::string& fullDisk = {}) {
    for (const auto& [name, contents] : files) writeFile(name, contents);
    if (!fullDisk.empty()) std::filesystem::create_symlink("/dev/full", fullDisk);
    std::istringstream keyboard(answers);
    std::ostringstream screen;
    status = TALVEX(keyboard, screen);
    this->screen = screen.str();
    after = folderContents();
  }

  /// The files that the run has added.
  std::set<std::string> created(const Folder& before) const {
    std::set<std::string> names;
    for (const auto& [name, contents] : after) {
      if (!before.contains(name)) names.insert(name);
    }
    return names;
  }

  ScratchFolder folder;
  int status = 0;
  std::string screen;
  Folder after;
};

/// The answers, one to a line.
inline std::string lines(std::initializer_list<const char*> answers) {
  std::string text;
  for (const char* answer : answers) text += std::string(answer) + "\n";
  return text;
}

/// The counts of rutile, from a run of their own.
inline const std::string& rutileCounts() {
  static const std::string counts = [] {
    const ScratchFolder folder;
    simulateCounts(sample::kNeutronSource + sample::kRutile);
    return readFile("s1.dat");
  }();
  return counts;
}

/// A neutron source whose reflections are generated, and saved to a file.
inline const std::string kGenerated = replaced(sample::kNeutronSource, "RTYP 3", "RTYP 2");

/// Rutile with its background refined, under these I cards.
inline std::string rutileRefined(const std::string& instructions,
                                 const std::string& source = sample::kNeutronSource) {
  return withInstructions(source + "L VARY BACK 1\n" + sample::kRutile, instructions);
}

}  // namespace talvex
