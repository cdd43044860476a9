#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "BatchScript.h"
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

const std::string kUtf8Line = "@chcp 65001 > nul\r\n";
const std::string kBangLine = "@SetLocal DisableDelayedExpansion\r\n";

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
    std::string opening = {};  // lines before the five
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
      // Between quotes these are plain characters.
      {"plain & (simple) ^.txt", "plain & (simple) ^.bat",
       R"(If Exist "plain & (simple) ^.txt" DEL "plain & (simple) ^.txt")",
       R"(Copy /b "plain & (simple) ^.txt001.kVx" "plain & (simple) ^.txt")"},
      // The interpreter reads a script in the console's code page until told UTF-8; with
      // delayed expansion on, "!" would start a variable.
      {"ünï.txt", "ünï.bat", R"(If Exist "ünï.txt" DEL "ünï.txt")",
       R"(Copy /b "ünï.txt001.kVx" "ünï.txt")", kUtf8Line},
      {"映画 🎬.mkv", "映画 🎬.bat", R"(If Exist "映画 🎬.mkv" DEL "映画 🎬.mkv")",
       R"(Copy /b "映画 🎬.mkv001.kVx" "映画 🎬.mkv")", kUtf8Line},
      {"wow!.txt", "wow!.bat", R"(If Exist "wow!.txt" DEL "wow!.txt")",
       R"(Copy /b "wow!.txt001.kVx" "wow!.txt")", kBangLine},
      {"ü!.txt", "ü!.bat", R"(If Exist "ü!.txt" DEL "ü!.txt")",
       R"(Copy /b "ü!.txt001.kVx" "ü!.txt")", kUtf8Line + kBangLine},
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
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.opening + Script(c.line1, c.line2))
        << c.source;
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

// Names that Windows cannot hold, or that the interpreter would read as other names, get no
// script; the pieces stand, and so does the file a misread name would have hit.
struct RefusedCase {
  std::string name;
  std::string bystander;  // a file the misread name would name, or ""
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class RefusedNameTest : public BatchScriptTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNameTest, GetsAReportInsteadOfAScript) {
  const auto& [name, bystander] = GetParam();
  TempFolder sources;
  const auto source = sources / name;
  TempFolder::Write(source, RandomBytes(25));
  if (!bystander.empty()) TempFolder::Write(folder / bystander, RandomBytes(7, 3));

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].title, "Splitting file ERROR!");
  EXPECT_EQ(boxes.shown[0].text,
            "Splitting progress error encounter at: Tovik_Splitter " +
                StandardText(failure::kBadFileName) +
                ": no batch script for a name that Windows cannot hold: " + name);
  auto expected = std::vector<std::string>{name + "001.kVx", name + "002.kVx", name + "003.kVx"};
  if (!bystander.empty()) expected.push_back(bystander);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected) << "the pieces, and no script";
  EXPECT_EQ(Bytes(name + "003.kVx").size(), 5U);
  if (!bystander.empty()) {
    EXPECT_EQ(Bytes(bystander), RandomBytes(7, 3));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusedCase{"say \"hi\".txt", ""}, RefusedCase{"two\nlines.txt", ""},
                      RefusedCase{"tab\there.txt", ""}, RefusedCase{"a?c.txt", "abc.txt"},
                      RefusedCase{"*.txt", "notes.txt"}, RefusedCase{"a<b.txt", ""},
                      RefusedCase{"a>b.txt", ""}, RefusedCase{"a|b.txt", ""},
                      RefusedCase{"C:movie.avi", ""}, RefusedCase{"name.", "name"},
                      RefusedCase{"name ", "name"}, RefusedCase{"nul.txt", ""},
                      RefusedCase{"CON", ""}, RefusedCase{"com1.log", ""},
                      RefusedCase{"Lpt9 .txt", ""}, RefusedCase{"\xFFlatin1\xE9.txt", ""},
                      RefusedCase{"\xC0\xAFoverlong.txt", ""}));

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

// A script that cannot be written whole is not written at all: the earlier script stays, and
// no part of the new one is left under any name.
struct WriteFault {
  const char* what;
  std::function<void(FailingFiles&)> arrange;
  int number;
};

void PrintTo(const WriteFault& c, std::ostream* out) { *out << c.what; }

// Calls are counted from the start of the test, whose first split wrote the earlier script.
class ScriptWriteFaultTest : public BatchScriptTest,
                             public ::testing::WithParamInterface<WriteFault> {};

TEST_P(ScriptWriteFaultTest, LeavesNoPartOfAScript) {
  const auto& [what, arrange, number] = GetParam();
  TempFolder sources;
  const auto source = sources / "movie.avi";
  TempFolder::Write(source, RandomBytes(25));
  engine.Split_File(source, folder.Path(), 25, 1);
  const auto earlier = Bytes("movie.bat");
  boxes.shown.clear();
  arrange(files);

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_TRUE(boxes.shown[0].text.starts_with(
      "Splitting progress error encounter at: Tovik_Splitter " + StandardText(number)))
      << boxes.shown[0].text;
  EXPECT_EQ(Bytes("movie.bat"), earlier);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx",
                                                      "movie.avi003.kVx", "movie.bat"}));
  EXPECT_EQ(Bytes("movie.avi003.kVx").size(), 5U) << "the pieces are complete";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptWriteFaultTest,
    ::testing::Values(
        WriteFault{"the disk fills after the pieces and a part of the script",
                   [](FailingFiles& f) { f.FillDiskAfter(25 + 40); }, failure::kDiskFull},
        WriteFault{"the disk fills with the last line",
                   [](FailingFiles& f) { f.FillDiskAfter(25 + 300); }, failure::kDiskFull},
        WriteFault{"the script cannot be created",
                   [](FailingFiles& f) { f.FailOn(FailingFiles::Op::OpenNew, 2, 70); },
                   failure::kPermissionDenied},
        WriteFault{"the complete script cannot be renamed",
                   [](FailingFiles& f) { f.FailOn(FailingFiles::Op::Rename, 2, 70); },
                   failure::kPermissionDenied}));

// A file of the script's name, or of the name it is written under first, is replaced only when
// it is empty or an earlier script of this program, for whatever name.
struct ExistingCase {
  const char* what;
  std::string name;
  std::string content;
  bool replaced;
};

void PrintTo(const ExistingCase& c, std::ostream* out) { *out << c.what; }

class ExistingFileTest : public BatchScriptTest,
                         public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFileTest, IsReplacedOnlyWhenEmptyOrAnEarlierScript) {
  const auto& [what, name, content, replaced] = GetParam();
  TempFolder sources;
  const auto source = sources / "notes.txt";
  TempFolder::Write(source, RandomBytes(25));
  TempFolder::Write(folder / name, {content.begin(), content.end()});

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_EQ(engine.blnSuccess, replaced);
  ASSERT_EQ(boxes.shown.size(), 1U);
  auto expected =
      std::vector<std::string>{"notes.txt001.kVx", "notes.txt002.kVx", "notes.txt003.kVx"};
  if (replaced) {
    EXPECT_EQ(boxes.shown[0].title, "Batch Merging information");
    EXPECT_EQ(
        Text("notes.bat"),
        Script(R"(If Exist "notes.txt" DEL "notes.txt")",
               R"(Copy /b "notes.txt001.kVx"+"notes.txt002.kVx"+"notes.txt003.kVx" "notes.txt")"));
    expected.emplace_back("notes.bat");
  } else {
    EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                       StandardText(failure::kFileExists) + ": " + (folder / name) +
                                       " is not a batch script of this program");
    EXPECT_EQ(Text(name), content) << "left as it was";
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
}

const std::string kEarlierOther =
    Script(R"(If Exist "notes.md" DEL "notes.md")", R"(Copy /b "notes.md001.kVx" "notes.md")");

INSTANTIATE_TEST_SUITE_P(
    Files, ExistingFileTest,
    ::testing::Values(
        ExistingCase{"an empty file", "notes.bat", "", true},
        ExistingCase{"a script for another name", "notes.bat", kEarlierOther, true},
        ExistingCase{"a script for a name outside ASCII", "notes.bat",
                     "@chcp 65001 > nul\r\nIf Exist \"n\xC3\xB6tes\" DEL \"n\xC3\xB6tes\"\r\n",
                     true},
        ExistingCase{"a script for a name with a bang", "notes.bat",
                     "@SetLocal DisableDelayedExpansion\r\nIf Exist \"a!\" DEL \"a!\"\r\n", true},
        ExistingCase{
            "a script for a 200-character name", "notes.bat",
            "If Exist \"" + std::string(200, '%') + "\" DEL \"" + std::string(200, '%') + "\"\r\n",
            true},
        ExistingCase{"someone's batch file", "notes.bat", "@echo off\r\necho hello\r\n", false},
        ExistingCase{"a batch file that only starts like one of this program", "notes.bat",
                     "@chcp 65001 > nul\r\necho hello\r\n", false},
        ExistingCase{"a line 1 that deletes another file", "notes.bat",
                     "If Exist \"notes.txt\" DEL \"other.txt\"\r\n", false},
        ExistingCase{"a line 1 without its line end", "notes.bat",
                     "If Exist \"notes.txt\" DEL \"notes.txt\"", false},
        ExistingCase{"a line 1 after other lines", "notes.bat",
                     "@echo off\r\nIf Exist \"notes.txt\" DEL \"notes.txt\"\r\n", false},
        ExistingCase{"someone's file of the temporary name", "notes.bat.tmp", "keep me", false},
        ExistingCase{"a part of an earlier script under the temporary name", "notes.bat.tmp",
                     kEarlierOther.substr(0, 60), true}));

// A copy list too long for the interpreter's line goes on several lines, each within the limit,
// each after the first appending to the rebuilt file; a list that fits keeps its one line.
struct LongSetCase {
  std::string name;
  std::int64_t count;
  std::size_t copyLines;
};

void PrintTo(const LongSetCase& c, std::ostream* out) {
  *out << c.count << " pieces of a " << c.name.size() << "-character name";
}

class LongSetTest : public ::testing::TestWithParam<LongSetCase> {};

TEST_P(LongSetTest, CopyLinesStayWithinTheLimitAndJoinEveryPieceInOrder) {
  const auto& [name, count, copyLines] = GetParam();
  std::string escaped;
  for (const char c : name) escaped += c == '%' ? "%%" : std::string(1, c);
  const auto rebuilt = '"' + escaped + '"';

  const auto lines = Batch_Script_Lines(name, count);

  ASSERT_EQ(lines.size(), 4 + copyLines);
  EXPECT_EQ(lines[0], "If Exist " + rebuilt + " DEL " + rebuilt);
  EXPECT_EQ(lines[1 + copyLines], kFrame);
  EXPECT_EQ(lines[2 + copyLines], kVisit);
  EXPECT_EQ(lines[3 + copyLines], kFrame);
  std::vector<std::string> pieces;
  for (std::size_t i = 1; i <= copyLines; ++i) {
    const auto& line = lines[i];
    EXPECT_LE(line.size(), 8191U) << "line " << i;
    const std::string head = i == 1 ? "Copy /b " : "Copy /b " + rebuilt + "+";
    ASSERT_TRUE(line.starts_with(head)) << line.substr(0, 200);
    ASSERT_TRUE(line.ends_with("kVx\" " + rebuilt)) << line.substr(line.size() - 200);
    std::stringstream list(
        line.substr(head.size(), line.size() - head.size() - rebuilt.size() - 1));
    for (std::string piece; std::getline(list, piece, '+');) pieces.push_back(piece);
  }
  ASSERT_EQ(pieces.size(), static_cast<std::size_t>(count));
  for (std::int64_t number = 1; number <= count; ++number) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(number));
    EXPECT_EQ(pieces[static_cast<std::size_t>(number - 1)], '"' + escaped + digits + ".kVx\"");
  }
}

// A copy line of n pieces of a name of length L is (n + 1) x (L + 10) characters long.
INSTANTIATE_TEST_SUITE_P(Sets, LongSetTest,
                         ::testing::Values(LongSetCase{"movie.avi", 3, 1},
                                           LongSetCase{std::string(80, 'a'), 90, 1},
                                           LongSetCase{std::string(118, 'a'), 63, 2},
                                           LongSetCase{'%' + std::string(79, 'a'), 90, 2},
                                           LongSetCase{"movie.avi", 739, 2},
                                           LongSetCase{std::string(100, 'n'), 999, 14},
                                           LongSetCase{std::string(250, 'n'), 999, 35}));

}  // namespace
}  // namespace tovik::test
