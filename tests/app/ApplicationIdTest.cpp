// One application id joins the desktop entry, the AppStream metadata, the icon and the running
// program: a launcher finds the entry by its file name, the software centre the metadata by its
// id and launchable, the menu the icon by the entry's Icon key, and a Wayland compositor the
// entry by the program's desktop file name. A file manager opens a piece with the entry through
// the pieces' file type, which the installed shared-mime-info file declares. All read from a real
// install into a temporary folder.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Path_Rules.h"
#include "Run.h"
#include "Startup.h"
#include "TempFolder.h"
#include "modSplit_Merge.h"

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

// Every first group of `pattern` in `text`.
std::vector<std::string> FindAll(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
       match != std::sregex_iterator(); ++match)
    found.push_back((*match)[1].str());
  return found;
}

// A shared-mime-info glob as its readers match it: `*` any run of characters, `?` one, every
// other character itself, and the case ignored unless the glob says case-sensitive="true".
std::regex GlobExpression(const std::string& glob) {
  const std::string pattern = Find(glob, "pattern=\"([^\"]*)\"");
  std::string expression;
  for (const char c : pattern) {
    if (c == '*')
      expression += ".*";
    else if (c == '?')
      expression += '.';
    else if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      expression += c;
    else
      expression += std::string("\\") + c;
  }
  return Find(glob, "case-sensitive=\"([^\"]*)\"") == "true"
             ? std::regex(expression)
             : std::regex(expression, std::regex::icase);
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

// The one type the desktop entry opens, as the installed shared-mime-info file declares it.
struct PieceType {
  std::string name;
  std::string comment;
  std::vector<std::regex> globs;
};

PieceType DeclaredType(const fs::path& share, const std::string& id) {
  const auto definitions = FilesIn(share / "mime/packages");
  EXPECT_EQ(definitions.size(), 1U);
  if (definitions.empty()) return {};
  EXPECT_EQ(definitions.front().filename(), id + ".xml");
  const auto xml = Text(definitions.front());
  EXPECT_EQ(FindAll(xml, "<mime-type ").size(), 1U);
  PieceType type{
      Find(xml, "<mime-type type=\"([^\"]*)\""), Find(xml, "<comment>([^<]*)</comment>"), {}};
  for (const auto& glob : FindAll(xml, "(<glob [^>]*>)"))
    type.globs.push_back(GlobExpression(glob));
  return type;
}

bool Claims(const PieceType& type, const std::string& name) {
  return std::any_of(type.globs.begin(), type.globs.end(),
                     [&](const std::regex& glob) { return std::regex_match(name, glob); });
}

TEST_F(InstalledTree, EntryOpensOneFileOfThePiecesTypeWhichHasItsIcon) {
  IdentifyApplication();
  const std::string id = QGuiApplication::desktopFileName().toStdString();
  const auto type = DeclaredType(Share(), id);
  ASSERT_FALSE(type.name.empty());
  EXPECT_FALSE(type.comment.empty());

  const auto entry = Text(Share() / "applications" / (id + ".desktop"));
  EXPECT_EQ(Find(entry, "\nMimeType=([^\n]*)"), type.name + ";");
  // %f: the file manager hands over one local file, as a path.
  EXPECT_EQ(Find(entry, "\nExec=[^ \n]* ([^\n]*)"), "%f");

  // Icon themes look a type's icon up under the type's name with "-" for "/".
  std::string icon = type.name;
  std::replace(icon.begin(), icon.end(), '/', '-');
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
    EXPECT_TRUE(fs::exists(Share() / "icons/hicolor" / size / "mimetypes" / (icon + ".png")))
        << size;
  EXPECT_TRUE(fs::exists(Share() / "icons/hicolor/scalable/mimetypes" / (icon + ".svg")));
}

TEST_F(InstalledTree, PiecesTypeClaimsEveryPieceNameAndNoneOfTheSetsCompanions) {
  IdentifyApplication();
  const auto type = DeclaredType(Share(), QGuiApplication::desktopFileName().toStdString());
  ASSERT_FALSE(type.globs.empty());

  // The name a split writes, and its extension in every case that a merge reads as a piece.
  const std::string stem = "movie.avi";
  const auto written = modSplit_Merge::Piece_Name(stem, 1);
  const auto extension = written.rfind('.') + 1;
  const auto letters = written.size() - extension;
  for (unsigned mask = 0; mask < 1U << letters; ++mask) {
    auto name = written;
    for (std::size_t letter = 0; letter < letters; ++letter) {
      auto& c = name[extension + letter];
      c = static_cast<char>((mask >> letter & 1U) != 0 ? std::toupper(c) : std::tolower(c));
    }
    ASSERT_EQ(modSplit_Merge::Piece_Number(name, stem, Path_Rules::Host()), 1) << name;
    EXPECT_TRUE(Claims(type, name)) << name;
  }

  // The source and the files beside a set that other programs open: the sidecar, the recovery
  // files, the batch script, and a piece that a repair is still writing.
  for (const auto& companion : {stem, stem + ".sha256", stem + ".par2", stem + ".vol00+01.par2",
                                modSplit_Merge::Strip_Ext(stem) + ".bat", written + ".tmp"})
    EXPECT_FALSE(Claims(type, companion)) << companion;
}

}  // namespace
}  // namespace tovik::test
