#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

// The frame of the notice: "@Echo", 19 blanks, then 50 characters.
const std::string kFrame =
    "@Echo                   **************************************************";
const std::string kVisit =
    "@Echo                   *     visit " + std::string(kWebAddress) + "     *";

std::string Script(const std::string& line1, const std::string& line2) {
  return line1 + "\r\n" + line2 + "\r\n" + kFrame + "\r\n" + kVisit + "\r\n" + kFrame + "\r\n";
}

class BatchScriptTest : public EngineTest {
 protected:
  std::string Text(const std::string& name) const {
    const auto bytes = Bytes(name);
    return {bytes.begin(), bytes.end()};
  }
};

// The address the program carries must fit the frame drawn around it.
TEST_F(BatchScriptTest, TheWrittenNoticeIsAsWideAsItsFrame) {
  engine.Split_File(MakeSource("movie.avi", 25), folder.Path(), 10, 1);

  ASSERT_TRUE(engine.blnSuccess);
  std::vector<std::string> lines;
  std::istringstream script(Text("movie.bat"));
  for (std::string line; std::getline(script, line, '\n');) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_NE(lines[3].find(kWebAddress), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].size(), lines[2].size()) << lines[3];
  EXPECT_EQ(lines[4], lines[2]);
}

TEST_F(BatchScriptTest, ThreePiecesGiveTheFiveLinesAndTheNotice) {
  const auto source = MakeSource("movie.avi", 25);

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_EQ(
      Text("movie.bat"),
      Script(R"(If Exist "movie.avi" DEL "movie.avi")",
             R"(Copy /b "movie.avi001.kVx"+"movie.avi002.kVx"+"movie.avi003.kVx" "movie.avi")"));
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "You can click on the " + folder.Path() +
                                     "movie.bat to restore back your 'SPLITTED' file");
  EXPECT_EQ(boxes.shown[0].title, "Batch Merging information");
  EXPECT_EQ(boxes.shown[0].icon, Icon::Information);
}

TEST_F(BatchScriptTest, ScriptNamesAndLinesFollowTheSourceName) {
  const struct {
    const char* source;
    const char* script;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"one.iso", "one.bat", R"(If Exist "one.iso" DEL "one.iso")",
       R"(Copy /b "one.iso001.kVx" "one.iso")"},
      {"archive.tar.gz", "archive.tar.bat", R"(If Exist "archive.tar.gz" DEL "archive.tar.gz")",
       R"(Copy /b "archive.tar.gz001.kVx" "archive.tar.gz")"},
      {"README", ".bat", R"(If Exist "README" DEL "README")",
       R"(Copy /b "README001.kVx" "README")"},
      {"data.z", "data.bat", R"(If Exist "data.z" DEL "data.z")",
       R"(Copy /b "data.z001.kVx" "data.z")"},
      // "%" starts a variable in a batch file; "%%" is read as one "%".
      {"100%.dat", "100%.bat", R"(If Exist "100%%.dat" DEL "100%%.dat")",
       R"(Copy /b "100%%.dat001.kVx" "100%%.dat")"},
  };
  for (const auto& c : cases) {
    TempFolder here;
    const auto source = here / c.source;
    TempFolder::Write(source, RandomBytes(10));
    ScriptedBoxes notices;
    modSplit_Merge split(files, notices, bar, Path_Rules::Posix());

    split.Split_File(source, here.Path(), 10, 1);

    EXPECT_TRUE(split.blnSuccess) << c.source;
    const auto bytes = TempFolder::Read(here / c.script);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Script(c.line1, c.line2)) << c.source;
  }
}

TEST_F(BatchScriptTest, ASecondScriptReplacesTheFirst) {
  const auto source = MakeSource("movie.avi", 25);
  engine.Split_File(source, folder.Path(), 10, 1);
  engine.Split_File(source, folder.Path(), 25, 1);

  EXPECT_EQ(Text("movie.bat"), Script(R"(If Exist "movie.avi" DEL "movie.avi")",
                                      R"(Copy /b "movie.avi001.kVx" "movie.avi")"));
}

TEST_F(BatchScriptTest, NoScriptIsWrittenUnlessAskedFor) {
  const auto source = MakeSource("movie.avi", 25);
  for (const int batch : {0, 2}) {
    engine.Split_File(source, folder.Path(), 10, batch);
    EXPECT_TRUE(engine.blnSuccess);
    EXPECT_FALSE(Exists("movie.bat")) << batch;
    EXPECT_TRUE(boxes.shown.empty()) << batch;
  }
}

// Names the interpreter would read otherwise than written get no script; the pieces stand.
TEST_F(BatchScriptTest, ANameWithAQuoteOrControlCharacterGetsAReportInstead) {
  for (const char* name : {"say \"hi\".txt", "two\nlines.txt", "tab\there.txt"}) {
    TempFolder here;
    const auto source = here / name;
    TempFolder::Write(source, RandomBytes(25));
    ScriptedBoxes reported;
    modSplit_Merge split(files, reported, bar, Path_Rules::Posix());

    split.Split_File(source, here.Path(), 10, 1);

    EXPECT_FALSE(split.blnSuccess) << name;
    ASSERT_EQ(reported.shown.size(), 1U) << name;
    EXPECT_EQ(reported.shown[0].title, "Splitting file ERROR!");
    EXPECT_TRUE(reported.shown[0].text.starts_with("Splitting progress error encounter at: "));
    EXPECT_EQ(here.Names().size(), 4U) << "the source and its three pieces, no script: " << name;
  }
}

TEST_F(BatchScriptTest, AScriptNeverReplacesItsSource) {
  const auto source = MakeSource("run.bat", 25);
  const auto before = Bytes("run.bat");

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].title, "Splitting file ERROR!");
  EXPECT_EQ(Bytes("run.bat"), before);
  EXPECT_EQ(Bytes("run.bat003.kVx").size(), 5U) << "the pieces are complete";
}

TEST_F(BatchScriptTest, AFullDiskWhileWritingTheScriptIsAFailedSplit) {
  const auto source = MakeSource("movie.avi", 25);
  files.FillDiskAfter(25 + 40);

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kDiskFull));
  EXPECT_EQ(Bytes("movie.avi003.kVx").size(), 5U);
}

}  // namespace
}  // namespace tovik::test
