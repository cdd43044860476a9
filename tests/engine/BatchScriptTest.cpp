/*
 * Splits small files with the engine and checks the batch script that Windows users run to join
 * the pieces again: its text, its name, when it is written and which existing files it may
 * replace. Expected scripts come either from literal lines or from Batch_Script_Lines, which
 * builds the same lines without touching the disk. Text_Of and Lines_Of convert between such lines
 * and a file's bytes. Engine tests share the fixture's folder, its file layer, which can be told
 * to fail, and its recorded message boxes, so boxes left by one split count in the next unless
 * they are cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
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

// Every line, the last one included, ends in CR LF, so a comparison with a written script also
// checks its final line end.
std::string Text_Of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The reverse of Text_Of. A line that lacks its CR, such as a last line cut short, fails the test
// here but is still returned, so the caller's comparison runs as well.
std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) {
    EXPECT_TRUE(line.ends_with('\r')) << line;
    lines.push_back(line.substr(0, line.size() - 1));
  }
  return lines;
}

class BatchScriptTest : public EngineTest {
 protected:
  // Bytes are turned into a string unchanged, so the CR LF pairs stay in place for Lines_Of and
  // for comparisons with Text_Of.
  std::string Text(const std::string& name) const {
    const auto bytes = Bytes(name);
    return {bytes.begin(), bytes.end()};
  }
};

// The address the program carries must fit the frame drawn around it.
TEST_F(BatchScriptTest, TheWrittenNoticeIsAsWideAsItsFrame) {
  // The arguments are the source, the target folder, the piece size and the batch switch, where 1
  // asks for a script. 25 bytes cut by 10 give pieces of 10, 10 and 5 bytes.
  engine.Split_File(MakeSource("movie.avi", 25), folder.Path(), 10, 1);

  ASSERT_TRUE(engine.blnSuccess);
  const auto lines = Lines_Of(Text("movie.bat"));
  const auto visit = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(kWebAddress) != std::string::npos;
  });
  // These three checks must come before the comparisons, which read the lines just before and
  // after the one found. An address that is missing, or that stands on the first or last line,
  // would otherwise send an iterator outside the vector.
  ASSERT_NE(visit, lines.end());
  ASSERT_NE(visit, lines.begin());
  ASSERT_NE(visit + 1, lines.end());
  EXPECT_EQ(*(visit - 1), kFrame);
  EXPECT_EQ(*(visit + 1), kFrame);
  EXPECT_EQ(visit->size(), kFrame.size()) << *visit;
}

TEST_F(BatchScriptTest, ThreePiecesGiveTheScriptAndTheNotice) {
  const auto source = MakeSource("movie.avi", 25);

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_TRUE(engine.blnSuccess);
  // The expected script checks the sizes first: pieces 1 and 2 share one line because both have 10
  // bytes, and the 5-byte last piece gets its own. The pieces are joined under the 000 name and
  // moved to the final name after the copy succeeds, so a failed check or copy leaves an existing
  // movie.avi alone.
  EXPECT_EQ(
      Lines_Of(Text("movie.bat")),
      (std::vector<std::string>{
          R"(@Echo Off)",
          R"(SetLocal DisableDelayedExpansion)",
          R"(Echo Rebuilding "movie.avi" from its pieces)",
          R"(PushD "%~dp0")",
          R"(If ErrorLevel 1 Exit /b 1)",
          R"(Set Faults=)",
          R"(For %%k In ("movie.avi001.kVx" "movie.avi002.kVx") Do (If Not "%%~zk"=="10" (Echo %%k is missing or not 10 bytes long& Set Faults=1)))",
          R"(For %%k In ("movie.avi003.kVx") Do (If Not "%%~zk"=="5" (Echo %%k is missing or not 5 bytes long& Set Faults=1)))",
          R"(If Defined Faults Goto Kept)",
          R"(Copy /b "movie.avi001.kVx"+"movie.avi002.kVx"+"movie.avi003.kVx" "movie.avi000.kVx")",
          R"(If ErrorLevel 1 Goto Failed)",
          R"(Move /y "movie.avi000.kVx" "movie.avi" > nul)",
          R"(If Exist "movie.avi000.kVx" Goto Failed)",
          R"(PopD)",
          kFrame,
          "@Echo                   *     visit " + std::string(kWebAddress) + "     *",
          kFrame,
          R"(Exit /b 0)",
          R"(:Failed)",
          R"(If Exist "movie.avi000.kVx" Del "movie.avi000.kVx")",
          R"(:Kept)",
          R"(Echo "movie.avi" was not rebuilt; every file is left as it was)",
          R"(PopD)",
          R"(Exit /b 1)",
      }));
  // A successful split with a script shows exactly one box, and it names the script by its full
  // path.
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "You can click on the " + folder.Path() +
                                     "movie.bat to restore back your 'SPLITTED' file");
  EXPECT_EQ(boxes.shown[0].title, "Batch Merging information");
  EXPECT_EQ(boxes.shown[0].icon, Icon::Information);
}

// The copy and the move of a one-piece script for a name written `written` in it.
std::vector<std::string> Joining_Lines(const std::string& written) {
  const auto stem = written.substr(0, written.size() - 1);  // without its closing quote
  const auto joined = stem + "000.kVx\"";
  // For "one.iso" the stem is "one.iso without the closing quote, so the copy reads
  // "one.iso001.kVx" and writes "one.iso000.kVx". The doubled "%" of a written name carries over
  // into both names.
  return {"Copy /b " + stem + "001.kVx\" " + joined,
          "Move /y " + joined + " " + written + " > nul"};
}

// How a name is written wherever the script names it: between quotes, "%" doubled.
TEST_F(BatchScriptTest, ScriptNamesAndLinesFollowTheSourceName) {
  const struct {
    const char* source;
    const char* script;
    const char* written;            // the source name as the script writes it
    std::vector<std::string> head;  // the lines before "Echo Rebuilding"
  } cases[] = {
      {"one.iso", "one.bat", R"("one.iso")", {}},
      {"archive.tar.gz", "archive.tar.bat", R"("archive.tar.gz")", {}},
      {"README", ".bat", R"("README")", {}},
      {"data.z", "data.bat", R"("data.z")", {}},
      // "%" starts a variable in a batch file; "%%" is read as one "%".
      {"100%.dat", "100%.bat", R"("100%%.dat")", {}},
      // Between quotes these are plain characters.
      {"plain & (simple) ^.txt", "plain & (simple) ^.bat", R"("plain & (simple) ^.txt")", {}},
      {"wow!.txt", "wow!.bat", R"("wow!.txt")", {}},
      // The interpreter reads a script in the console's code page until told UTF-8.
      {"ünï.txt", "ünï.bat", R"("ünï.txt")", {"chcp 65001 > nul"}},
      {"映画 🎬.mkv", "映画 🎬.bat", R"("映画 🎬.mkv")", {"chcp 65001 > nul"}},
  };
  // Each case gets its own folder, boxes and engine, so scripts and notices do not pile up from
  // one name to the next. The 10-byte source at piece size 10 makes one piece, which is what
  // Joining_Lines expects.
  for (const auto& c : cases) {
    TempFolder here;
    const auto source = here / c.source;
    TempFolder::Write(source, RandomBytes(10));
    ScriptedBoxes notices;
    modSplit_Merge split(files, notices, bar, Path_Rules::Host());

    split.Split_File(source, here.Path(), 10, 1);

    EXPECT_TRUE(split.blnSuccess) << c.source;
    const auto bytes = TempFolder::Read(here / c.script);
    const auto lines = Lines_Of(std::string(bytes.begin(), bytes.end()));
    const std::string written = c.written;
    // The order matters: the code page line, when there is one, has to come before the first line
    // that holds the name, or the interpreter would read the name's bytes in the wrong code page.
    auto head = std::vector<std::string>{"@Echo Off"};
    head.insert(head.end(), c.head.begin(), c.head.end());
    head.emplace_back("SetLocal DisableDelayedExpansion");
    head.push_back("Echo Rebuilding " + written + " from its pieces");
    // Stops a script that is too short before the range below would run past its end.
    ASSERT_GE(lines.size(), head.size()) << c.source;
    EXPECT_EQ(std::vector<std::string>(lines.begin(),
                                       lines.begin() + static_cast<std::ptrdiff_t>(head.size())),
              head)
        << c.source;
    // The two lines are searched for anywhere in the script, since the checks before them are
    // covered by other tests.
    for (const auto& line : Joining_Lines(written)) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << c.source << ": no line " << line;
    }
  }
}

TEST_F(BatchScriptTest, ASecondScriptReplacesTheFirst) {
  const auto source = MakeSource("movie.avi", 25);
  engine.Split_File(source, folder.Path(), 10, 1);
  // The second split uses one 25-byte piece instead of three, so the two scripts differ and a
  // script that was left in place would be noticed.
  engine.Split_File(source, folder.Path(), 25, 1);

  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_EQ(Text("movie.bat"), Text_Of(Batch_Script_Lines("movie.avi", 25, 25)));
}

TEST_F(BatchScriptTest, NoScriptIsWrittenUnlessAskedFor) {
  const auto source = MakeSource("movie.avi", 25);
  // Both 0 and 2 must leave out the script and its notice. The same source is split twice into one
  // folder, so the second round also has to replace the pieces of the first.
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

// The quotes make a trailing blank visible in names such as "name ".
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class RefusedNameTest : public BatchScriptTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNameTest, GetsAReportInsteadOfAScript) {
  const auto& [name, bystander] = GetParam();
  // Such names come from other hosts: Windows itself holds no source by them.
  if (!Path_Rules::Host().CanHold(name)) GTEST_SKIP() << "no file of this name on this host";
  // The source lives in its own folder, so the listing of the target folder holds just the pieces
  // and the bystander.
  TempFolder sources;
  const auto source = sources / name;
  TempFolder::Write(source, RandomBytes(25));
  // The bystander's 7 bytes are made again with the same seed at the end, so any change to its
  // content is found.
  if (!bystander.empty()) TempFolder::Write(folder / bystander, RandomBytes(7, 3));

  engine.Split_File(source, folder.Path(), 10, 1);

  // The split counts as failed although its pieces are complete, because the script that was asked
  // for could not be made.
  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].title, "Splitting file ERROR!");
  EXPECT_EQ(boxes.shown[0].text,
            "Splitting progress error encounter at: Tovik_Splitter " +
                StandardText(failure::kBadFileName) +
                ": no batch script for a name that Windows cannot hold: " + name);
  auto expected = std::vector<std::string>{name + "001.kVx", name + "002.kVx", name + "003.kVx"};
  if (!bystander.empty()) expected.push_back(bystander);
  // The bystander's place among the pieces depends on its name, so the list is sorted before it is
  // compared with the folder's names.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected) << "the pieces, and no script";
  EXPECT_EQ(Bytes(name + "003.kVx").size(), 5U);
  if (!bystander.empty()) {
    EXPECT_EQ(Bytes(bystander), RandomBytes(7, 3));
  }
}

// The reasons differ. "?" and "*" are wildcards, so "a?c.txt" would also match abc.txt. Windows
// drops a trailing dot or blank, which turns "name." into name. CON, nul and com1 are devices even
// with an extension. The bytes FF and C0 AF are not valid UTF-8. The literal after \x01 is split
// because the "f" of "first" would otherwise be read as one more hex digit.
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
                      RefusedCase{"\xC0\xAFoverlong.txt", ""},
                      // A POSIX name may hold "\", which cmd reads as a folder separator.
                      RefusedCase{"..\\victim.txt", ""}, RefusedCase{"sub\\name.txt", ""},
                      RefusedCase{"\x01"
                                  "first.txt",
                                  ""},
                      RefusedCase{"last\x1F.txt", ""}));

// A host whose names may hold "/" hands such a name over whole; cmd reads it as a separator.
TEST(BatchScriptLinesTest, RefusesANameHoldingASlash) {
  // The lines are asked for directly, with no file involved, since "/" cannot be part of a file
  // name on common hosts. Returning normally fails the test, and so does an exception of another
  // type.
  try {
    Batch_Script_Lines("sub/name.txt", 25, 10);
    FAIL() << "a script for sub/name.txt";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kBadFileName);
  }
}

TEST_F(BatchScriptTest, AScriptNeverReplacesItsSource) {
  // Replacing the extension of run.bat gives run.bat again, so the script's name is the source
  // itself in the same folder.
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
  // Sets up the fault on the fixture's file layer. It runs after the first split, so that split
  // can leave a good script behind.
  std::function<void(FailingFiles&)> arrange;
  // The error number whose standard text the message must start with.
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
  // A single 25-byte piece makes this script differ from the one the second split would write, so
  // an unwanted replacement shows in the bytes compared below.
  engine.Split_File(source, folder.Path(), 25, 1);
  const auto earlier = Bytes("movie.bat");
  // The first split showed its own notice. Without this the count of one box below would include
  // it.
  boxes.shown.clear();
  arrange(files);

  engine.Split_File(source, folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_TRUE(boxes.shown[0].text.starts_with(
      "Splitting progress error encounter at: Tovik_Splitter " + StandardText(number)))
      << boxes.shown[0].text;
  EXPECT_EQ(Bytes("movie.bat"), earlier);
  // The exact listing also rules out a leftover temporary file. Pieces 1 to 3 belong to the second
  // split, which finished them before the script failed.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx",
                                                      "movie.avi003.kVx", "movie.bat"}));
  EXPECT_EQ(Bytes("movie.avi003.kVx").size(), 5U) << "the pieces are complete";
}

// The disk limits cover the second split alone: 25 bytes go to the pieces and the rest to the
// script. The open and rename faults hit the second call of their kind, because the first split's
// script used up the first one.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptWriteFaultTest,
    ::testing::Values(
        WriteFault{"the disk fills after the pieces and a part of the script",
                   [](FailingFiles& f) { f.FillDiskAfter(25 + 40); }, failure::kDiskFull},
        WriteFault{"the disk fills with the last byte",
                   [](FailingFiles& f) {
                     // The script's real length is computed here, so the limit follows changes to
                     // its text. One byte less than needed means that the write fails at the very
                     // end.
                     const auto script = Text_Of(Batch_Script_Lines("movie.avi", 25, 10));
                     f.FillDiskAfter(25 + static_cast<std::int64_t>(script.size()) - 1);
                   },
                   failure::kDiskFull},
        WriteFault{"the script cannot be created",
                   [](FailingFiles& f) { f.FailOn(FailingFiles::Op::OpenNew, 2, 70); },
                   failure::kPermissionDenied},
        WriteFault{"the complete script cannot be renamed",
                   [](FailingFiles& f) { f.FailOn(FailingFiles::Op::Rename, 2, 70); },
                   failure::kPermissionDenied}));

// A file of the script's name, or of the name it is written under first, is replaced only when
// it is empty or a script of this program, of this version or an earlier one, for the same source.
struct ExistingCase {
  const char* what;
  std::string name;
  std::string content;
  bool replaced;
  // Comes last with a default, so a case names its source only when it is not notes.txt.
  std::string source = "notes.txt";
};

void PrintTo(const ExistingCase& c, std::ostream* out) { *out << c.what; }

class ExistingFileTest : public BatchScriptTest,
                         public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFileTest, IsReplacedOnlyWhenEmptyOrAScriptForTheSameSource) {
  const auto& [what, name, content, replaced, sourceName] = GetParam();
  TempFolder sources;
  const auto source = sources / sourceName;
  TempFolder::Write(source, RandomBytes(25));
  // The script's name is derived from the source and not taken from the case, because the existing
  // file may instead have the temporary name, such as notes.bat.tmp.
  const auto script = modSplit_Merge::Strip_Ext(sourceName) + ".bat";
  TempFolder::Write(folder / name, {content.begin(), content.end()});

  engine.Split_File(source, folder.Path(), 10, 1);

  // One flag sets the whole expectation: a file that may be replaced lets the split succeed, and
  // any other file makes it report an error.
  EXPECT_EQ(engine.blnSuccess, replaced);
  ASSERT_EQ(boxes.shown.size(), 1U);
  auto expected = std::vector<std::string>{sourceName + "001.kVx", sourceName + "002.kVx",
                                           sourceName + "003.kVx"};
  if (replaced) {
    EXPECT_EQ(boxes.shown[0].title, "Batch Merging information");
    // When the existing file had the temporary name, it must be gone as well, since only the
    // script is added to the expected listing.
    EXPECT_EQ(Text(script), Text_Of(Batch_Script_Lines(sourceName, 25, 10)));
    expected.push_back(script);
  } else {
    EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                       StandardText(failure::kFileExists) + ": " + (folder / name) +
                                       " is not a batch script of this program for " + sourceName);
    // A foreign file under the temporary name also stops the script, so notes.bat must not appear
    // in the listing.
    EXPECT_EQ(Text(name), content) << "left as it was";
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
}

// The earlier form of script, recognised by its first line, which checks for and deletes the
// joined file. Both names on that line must be the source's own.
const std::string kEarlier =
    "If Exist \"notes.txt\" DEL \"notes.txt\"\r\nCopy /b \"notes.txt001.kVx\" \"notes.txt\"\r\n";
const std::string kEarlierOther =
    "If Exist \"notes.md\" DEL \"notes.md\"\r\nCopy /b \"notes.md001.kVx\" \"notes.md\"\r\n";
// 99 bytes in pieces of 10 describe another set than the 25 bytes the test splits, so recognition
// must depend on the source's name and not on its size.
const std::string kCurrent = Text_Of(Batch_Script_Lines("notes.txt", 99, 10));
const std::string kCurrentOther = Text_Of(Batch_Script_Lines("notes.md", 10, 10));
// The line that tells whose script it is comes fourth.
const std::size_t kHeadBytes = kCurrent.find("pieces\r\n") + 8;

INSTANTIATE_TEST_SUITE_P(
    Files, ExistingFileTest,
    ::testing::Values(
        ExistingCase{"an empty file", "notes.bat", "", true},
        ExistingCase{"a script for the same source, of another set", "notes.bat", kCurrent, true},
        ExistingCase{"an earlier script for the same source", "notes.bat", kEarlier, true},
        ExistingCase{
            "an earlier script for a name outside ASCII", "n\xC3\xB6tes.bat",
            "@chcp 65001 > nul\r\nIf Exist \"n\xC3\xB6tes.txt\" DEL \"n\xC3\xB6tes.txt\"\r\n", true,
            "n\xC3\xB6tes.txt"},
        ExistingCase{"an earlier script for a name with a bang", "a!.bat",
                     "@SetLocal DisableDelayedExpansion\r\nIf Exist \"a!.txt\" DEL \"a!.txt\"\r\n",
                     true, "a!.txt"},
        ExistingCase{"an earlier script for a name outside ASCII with a bang", "\xC3\xB6!.bat",
                     "@chcp 65001 > nul\r\n@SetLocal DisableDelayedExpansion\r\n"
                     "If Exist \"\xC3\xB6!.txt\" DEL \"\xC3\xB6!.txt\"\r\n",
                     true, "\xC3\xB6!.txt"},
        ExistingCase{"the first version's script for a name with a bang", "a!.bat",
                     "If Exist \"a!.txt\" DEL \"a!.txt\"\r\n", true, "a!.txt"},
        ExistingCase{"an earlier script for a 200-character name", std::string(200, '%') + ".bat",
                     "If Exist \"" + std::string(400, '%') + ".txt\" DEL \"" +
                         std::string(400, '%') + ".txt\"\r\n",
                     true, std::string(200, '%') + ".txt"},
        ExistingCase{"a script for another source", "notes.bat", kCurrentOther, false},
        ExistingCase{"an earlier script for another source", "notes.bat", kEarlierOther, false},
        ExistingCase{"someone's batch file", "notes.bat", "@echo off\r\necho hello\r\n", false},
        ExistingCase{"a batch file that only starts like one of this program", "notes.bat",
                     "@Echo Off\r\nSetLocal DisableDelayedExpansion\r\necho hello\r\n", false},
        ExistingCase{"an earlier line 1 that deletes another file", "notes.bat",
                     "If Exist \"notes.txt\" DEL \"other.txt\"\r\n", false},
        ExistingCase{"an earlier line 1 without its line end", "notes.bat",
                     "If Exist \"notes.txt\" DEL \"notes.txt\"", false},
        ExistingCase{"an earlier line 1 after other lines", "notes.bat",
                     "@echo off\r\nIf Exist \"notes.txt\" DEL \"notes.txt\"\r\n", false},
        ExistingCase{"a script's head without its line end", "notes.bat",
                     kCurrent.substr(0, kHeadBytes - 2), false},
        ExistingCase{"someone's file of the temporary name", "notes.bat.tmp", "keep me", false},
        ExistingCase{"a part of a script for the same source under the temporary name",
                     "notes.bat.tmp", kCurrent.substr(0, kHeadBytes), true},
        ExistingCase{"a part of a script for another source under the temporary name",
                     "notes.bat.tmp", kCurrentOther.substr(0, kHeadBytes), false}));

// Lists of pieces too long for the interpreter's line go on several lines, each within the
// limit: the checks, and the copies, each after the first appending to the joined file. A list
// that fits keeps its one line.
struct LongSetCase {
  std::string name;
  std::int64_t count;
  // Later copy lines name the joined file twice, so they hold fewer pieces. For 250 characters P
  // is 259: the first line takes 30 pieces, and a later one of n pieces is 9 + 2 x 259 + n x 260
  // long, which allows 29. The remaining 969 pieces need 34 lines, 35 in all.
  std::size_t copyLines;
  std::size_t checkLines;  // for the pieces before the last, which have the piece size
};

void PrintTo(const LongSetCase& c, std::ostream* out) {
  *out << c.count << " pieces of a " << c.name.size() << "-character name";
}

// The names between double quotes in `list`, which holds them joined by `joint`.
std::vector<std::string> Quoted_Names(std::string_view list, char joint) {
  // Names come back without their quotes but with "%" still doubled. An empty list gives no names.
  std::vector<std::string> names;
  while (!list.empty()) {
    EXPECT_TRUE(list.starts_with('"')) << list.substr(0, 100);
    const auto close = list.find('"', 1);
    // A missing quote has to end the loop: find would give npos, npos + 1 wraps to 0, and nothing
    // would ever be removed from the list.
    if (!list.starts_with('"') || close == std::string_view::npos) break;
    names.emplace_back(list.substr(1, close - 1));
    list.remove_prefix(close + 1);
    if (list.empty()) break;
    EXPECT_EQ(list.front(), joint) << list.substr(0, 100);
    list.remove_prefix(1);
  }
  return names;
}

class LongSetTest : public ::testing::TestWithParam<LongSetCase> {};

TEST_P(LongSetTest, ListsStayWithinTheLimitAndNameEveryPieceInOrder) {
  const auto& [name, count, copyLines, checkLines] = GetParam();
  std::string escaped;
  // Doubling matters for the limit too. With 90 pieces, 79 plain characters give a copy line of
  // 8106, but one "%" among them gives 8197 and forces a second line.
  for (const char c : name) escaped += c == '%' ? "%%" : std::string(1, c);
  const auto joined = '"' + escaped + "000.kVx\"";
  std::vector<std::string> expected;
  for (std::int64_t number = 1; number <= count; ++number) {
    // Three digits and the terminating zero, which is enough for counts up to 999.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(number));
    expected.push_back(escaped + digits + ".kVx");
  }

  // Two bytes a piece, one in the last.
  const auto lines = Batch_Script_Lines(name, 2 * count - 1, 2);

  const std::string checkOpen = "For %%k In (";
  // Rebuilds the fixed tail of a check line for the given length, so that what lies between it and
  // the opening is exactly the list of names.
  const auto checkEnd = [](const char* bytes) {
    return std::string(R"() Do (If Not "%%~zk"==")") + bytes + R"(" (Echo %%k is missing or not )" +
           bytes + " bytes long& Set Faults=1))";
  };
  std::vector<std::string> checked;
  std::vector<std::string> copied;
  std::size_t checks = 0;
  std::size_t copies = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    // 8191 characters is the longest line cmd accepts. It applies to every line of the script, not
    // just to the lists.
    EXPECT_LE(line.size(), 8191U) << "line " << i;
    if (line.starts_with(checkOpen)) {
      // Anything that does not end as a 2-byte check is taken for the 1-byte one, and the
      // assertion below confirms it before the tail is cut off.
      const auto bytes = line.ends_with(checkEnd("2")) ? "2" : "1";
      ASSERT_TRUE(line.ends_with(checkEnd(bytes))) << line.substr(line.size() - 200);
      const auto list = std::string_view(line).substr(
          checkOpen.size(), line.size() - checkOpen.size() - checkEnd(bytes).size());
      auto names = Quoted_Names(list, ' ');
      // The comparison goes through std::string because comparing two char pointers would compare
      // addresses.
      if (bytes == std::string("1")) {
        EXPECT_EQ(names, std::vector<std::string>{expected.back()});
      } else {
        ++checks;
        checked.insert(checked.end(), names.begin(), names.end());
      }
    } else if (line.starts_with("Copy /b ")) {
      // The first copy starts the joined file. Later ones must read it back as their first input,
      // or they would overwrite the pieces already joined.
      const auto head = copies == 0 ? std::string("Copy /b ") : "Copy /b " + joined + "+";
      ASSERT_TRUE(line.starts_with(head)) << line.substr(0, 200);
      ASSERT_TRUE(line.ends_with(' ' + joined)) << line.substr(line.size() - 200);
      ASSERT_LT(i + 1, lines.size());
      // Each copy needs its own error check, since a later copy that succeeds would hide the
      // failure of an earlier one.
      EXPECT_EQ(lines[i + 1], "If ErrorLevel 1 Goto Failed");
      // The lengths taken off are the head, the joined name and the one blank before it.
      auto names = Quoted_Names(
          std::string_view(line).substr(head.size(), line.size() - head.size() - joined.size() - 1),
          '+');
      copied.insert(copied.end(), names.begin(), names.end());
      ++copies;
    }
  }
  EXPECT_EQ(checks, checkLines);
  EXPECT_EQ(copies, copyLines);
  // Order and completeness are checked across line breaks: a piece that is lost, repeated or moved
  // where one line ends and the next begins changes the combined list. The last piece is left out
  // here because its own line was compared above.
  EXPECT_EQ(checked, std::vector<std::string>(expected.begin(), expected.end() - 1));
  EXPECT_EQ(copied, expected);
}

// A name of E characters as written (a "%" counts twice) makes a quoted piece of P = E + 9. The
// first copy line of n pieces is 8 + (n + 1) x P + n characters long, a check line of n pieces
// 93 + n x (P + 1) with a one-digit length.
INSTANTIATE_TEST_SUITE_P(Sets, LongSetTest,
                         ::testing::Values(LongSetCase{"movie.avi", 3, 1, 1},
                                           LongSetCase{"movie.avi", 1, 1, 0},
                                           // 8191 characters exactly, then one piece more
                                           LongSetCase{std::string(254, 'a'), 30, 1, 1},
                                           LongSetCase{std::string(254, 'a'), 31, 2, 1},
                                           LongSetCase{std::string(79, 'a'), 90, 1, 1},
                                           LongSetCase{'%' + std::string(78, 'a'), 90, 2, 1},
                                           LongSetCase{"movie.avi", 739, 2, 2},
                                           LongSetCase{std::string(100, 'n'), 999, 14, 14},
                                           LongSetCase{std::string(250, 'n'), 999, 35, 33}));

}  // namespace
}  // namespace tovik::test
