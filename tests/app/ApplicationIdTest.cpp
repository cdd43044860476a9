// One application id joins the desktop entry, the AppStream metadata, the icon and the running
// program: a launcher finds the entry by its file name, the software centre the metadata by its
// id and launchable, the menu the icon by the entry's Icon key, and a Wayland compositor the
// entry by the program's desktop file name. All read from a real install into a temporary folder.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Run.h"
#include "Startup.h"
#include "TempFolder.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first group of `pattern` in `text`, "" when it does not match.
std::string Find(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder;
    const auto installed =
        RunProgram(root_->Path(), {"env", "DESTDIR=" + root_->Path(), CMAKE_COMMAND_PATH,
                                   "--install", BUILD_TREE, "--prefix", "/usr"});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  static fs::path Share() { return fs::path(root_->Path()) / "usr/share"; }

  static TempFolder* root_;
};

TempFolder* InstalledTree::root_ = nullptr;

TEST_F(InstalledTree, EntryMetadataIconAndProgramShareOneId) {
  // The id the running program gives itself; every installed file must carry it.
  IdentifyApplication();
  const std::string id = QGuiApplication::desktopFileName().toStdString();
  ASSERT_FALSE(id.empty());

  const auto entries = FilesIn(Share() / "applications");
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries.front().filename(), id + ".desktop");

  const auto metadata = FilesIn(Share() / "metainfo");
  ASSERT_EQ(metadata.size(), 1U);
  const auto xml = Text(metadata.front());
  EXPECT_EQ(Find(xml, "<id>([^<]*)</id>"), id);
  EXPECT_EQ(Find(xml, "<launchable type=\"desktop-id\">([^<]*)</launchable>"), id + ".desktop");
  EXPECT_EQ(metadata.front().filename(), id + ".metainfo.xml");

  const auto entry = Text(entries.front());
  const auto icon = Find(entry, "\nIcon=([^\n]*)");
  EXPECT_EQ(icon, id);
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
    EXPECT_TRUE(fs::exists(Share() / "icons/hicolor" / size / "apps" / (icon + ".png"))) << size;
  EXPECT_TRUE(fs::exists(Share() / "icons/hicolor/scalable/apps" / (icon + ".svg")));
}

TEST_F(InstalledTree, EntryStartsAnInstalledProgramAndManualPagesAndCompletionAreInPlace) {
  const auto entry = Text(FilesIn(Share() / "applications").front());
  const auto program = Find(entry, "\nExec=([^ \n]*)");
  EXPECT_TRUE(fs::exists(fs::path(root_->Path()) / "usr/bin" / program)) << program;
  EXPECT_TRUE(fs::exists(fs::path(root_->Path()) / "usr/bin/kvx"));
  for (const char* page : {"kvx.1.gz", "tovik-splitter.1.gz"})
    EXPECT_TRUE(fs::exists(Share() / "man/man1" / page)) << page;
  EXPECT_TRUE(fs::exists(Share() / "bash-completion/completions/kvx"));
}

}  // namespace
}  // namespace tovik::test
