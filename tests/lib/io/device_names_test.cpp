// Names of things that are not plain files: devices, pipes and folders.

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "lib/io/file_names.h"
#include "lib/io/files.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;

TEST(DeviceNames, ADeviceOrAPipeIsNamedAsItStandsAndAFolderTakesTheExtension) {
  // The folder comes first, since the names below are relative to it.
  const ScratchFolder folder;
  ScriptedConsole console;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  fs::create_directory("dir");
  fs::create_symlink("/dev/null", "quiet");
  // The link "quiet" is judged by the device it leads to, so it gets no extension. "dir/" ends in
  // an empty leaf name, and the extension is still added.
  const std::pair<const char*, const char*> cases[] = {
      {"pipe", "pipe"},   {"quiet", "quiet"}, {"/dev/null", "/dev/null"},
      {"dir", "dir.pro"}, {"new", "new.pro"}, {"dir/", "dir/.pro"}};
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(FILPRO(name, ".PRO", console.listing), path) << name;
  }
}

TEST(DeviceNames, NothingAsksBeforeWritingToADevice) {
  if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
  const ScratchFolder folder;
  ScriptedConsole console("/dev/null\n/dev/null\n");
  FileTable files(console.listing);
  const auto first = files.openOutput({"File to output Profiles", ".PRO"});
  // The device is opened a second time while the first output is still open, which must be
  // possible for a device.
  const auto second = files.openReplacement({"New Crystal Data file", ".KDN"});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->line("gone");
  second->CLOFIL();
  first->CLOFIL();
  EXPECT_THAT(console.shown(), testing::Not(testing::HasSubstr("overwritten")));
  // Nothing may appear in the folder, so a replacement of a device leaves no draft behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace talvex
