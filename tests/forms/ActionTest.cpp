// The action button: a whole split and a whole merge as a user does them, each refusal, the
// engine's own endings and the general failure report.

#include <filesystem>
#include <optional>

#include "Operations.h"
#include "RunTimeError.h"
#include "WindowFixture.h"

namespace tovik::test {
namespace {

// Drives the main window through the split and merge button with real files in a temporary folder,
// then checks three things: the message boxes shown, the state of the controls and the files left
// on disk. A test opens the window in one mode, chooses source, target and size, presses cmdAction
// and calls Settle before it looks at the outcome. Cases of a table run in one test and share the
// fixture, so each clears the recorded boxes, and closes the window or empties the folder, before
// the next. Failures come from real conditions on disk or from the fixture's counted file
// operations. The size here is 720 * 1024 bytes.
constexpr std::size_t k720 = 737280;

// The fields are the text, the title, the icon, the buttons and the answer given. The tests for
// failures also count this box to prove that success was not reported.
const ShownBox kSplitDone{"File Splitting completed successfully!",
                          "Splitting complete successfully!", Icon::Information, Buttons::Ok,
                          Answer::Ok};
const ShownBox kMergeDone{"File Merging completed successfully!", "Merging complete successfully!",
                          Icon::Information, Buttons::Ok, Answer::Ok};
const ShownBox kBatchNotice{
    "A batch generated file will be created, you can use it to 'MERGE' back those 'SPLITTED' "
    "file",
    "Batch Merging information", Icon::Information, Buttons::Ok, Answer::Ok};
// Expected in front of the boxes for the outcome, whether the operation then succeeds or fails.
const ShownBox kDeleteNotice{
    "This will delete the origin source file, are you sure? (NOT recommanded)",
    "Delete original source file?", Icon::Question, Buttons::Ok, Answer::Ok};

class Action : public WindowTest {
 protected:
  // Between the cases of a table: the main window closed and the folder empty again.
  void StartNextCase() {
    Loaded<frmMain>().close();
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directory(folder.Path());
  }
  // The pieces of `bytes` at 720 KB, written beside each other as a split writes them.
  std::vector<std::string> WritePieces(const std::vector<char>& bytes) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0, number = 1; at < bytes.size(); at += k720, ++number) {
      // The end is clamped to the size of the input, since the last piece is usually shorter than
      // 737280 bytes and an iterator past the end would be invalid.
      const auto end = bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + k720));
      char name[32];
      std::snprintf(name, sizeof name, "movie.avi%03zu.kVx", number);
      pieces.push_back(folder / name);
      TempFolder::Write(pieces.back(), {bytes.begin() + std::ptrdiff_t(at), end});
    }
    return pieces;
  }
  // Joins the files in the order given, not by name, so a caller lists them by piece number to get
  // the source back.
  std::vector<char> Joined(const std::vector<std::string>& paths) {
    std::vector<char> joined;
    for (const auto& path : paths) {
      const auto bytes = TempFolder::Read(path);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return joined;
  }
  // What the window shows after the full reset that ends an operation.
  void ExpectResetAll(const char* after) {
    EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file") << after;
    EXPECT_EQ(Text("txtTarget"), Path_Rules::Host().defaultTarget) << after;
    EXPECT_EQ(Text("cboSize"), "select size") << after;
    EXPECT_EQ(Text("lblPieces"), "0") << after;
    EXPECT_EQ(Text("txtCustom"), "1") << after;
    EXPECT_FALSE(Control("lblMsg").isVisible()) << after;
    for (const char* name : {"txtTarget", "cmdTarget", "cboSize", "txtCustom", "chkBatch",
                             "chkDelOrigin", "cmdAction"})
      EXPECT_FALSE(Enabled(name)) << name << " after " << after;
    EXPECT_TRUE(Enabled("cmdBack")) << after;
  }
  // What the window shows after the partial reset of a refused size.
  void ExpectResetSome(const std::string& source) {
    EXPECT_EQ(Text("lblBrowse"), source);
    EXPECT_EQ(Text("cboSize"), "Custom");
    EXPECT_EQ(Text("lblPieces"), "?");
    EXPECT_EQ(Text("txtCustom"), "1");
    for (const char* name : {"cmdBrowse", "cmdTarget", "txtTarget", "cmdBack", "cboSize"})
      EXPECT_TRUE(Enabled(name)) << name;
    for (const char* name : {"cmdAction", "txtCustom", "chkBatch", "chkDelOrigin"})
      EXPECT_FALSE(Enabled(name)) << name;
    // The focus is on the size box with its whole text selected, so the next key typed replaces
    // "Custom".
    EXPECT_EQ(Focused(), "cboSize");
    EXPECT_EQ(Control<QComboBox>("cboSize").lineEdit()->selectedText().toStdString(), "Custom");
  }
  // Looks only at the last box, because a case may show others on its way there, such as the
  // refusal of a small size or the delete notice.
  void ExpectGeneralReport(const std::string& description) {
    // An assertion in a helper returns from the helper alone, so the test goes on to its next
    // check; here it keeps back() from being called on an empty list.
    ASSERT_FALSE(Boxes().empty());
    const auto& report = Boxes().back();
    // "Error occur at: " is 16 characters long, so this compares the prefix and the description
    // and leaves open what the report adds after them.
    EXPECT_EQ(report.text.substr(0, 16 + description.size()), "Error occur at: " + description)
        << report.text;
    EXPECT_EQ(report.title, "Error!");
    EXPECT_EQ(report.icon, Icon::Warning);
    EXPECT_EQ(Focused(), "cmdBack");
  }
};

TEST_F(Action, AWholeSplitWritesThePiecesAndResetsTheWindowWithTheFocusOnBack) {
  struct Case {
    bool batch;
    bool deleteSource;
  };
  // The two options are tried one at a time: the batch file with the source kept, then the source
  // deleted with no batch file.
  for (const auto& c : {Case{true, false}, Case{false, true}}) {
    ui.boxes.shown.clear();
    const auto source = MakeSource("movie.avi", 2000000);
    const auto original = TempFolder::Read(source);
    // The slash at the end lets piece names be appended directly. The folder is chosen below
    // without it, yet the batch message is expected to show the path with it.
    const auto target = folder / "pieces/";
    std::filesystem::create_directory(target);
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder / "pieces");
    ChooseSize("720");
    // 2000000 / 737280 is about 2.7, so a shorter third piece is needed.
    EXPECT_EQ(Text("lblPieces"), "3");
    std::vector<ShownBox> expected;
    if (c.batch) {
      Click("chkBatch");
      expected.push_back(kBatchNotice);
      expected.push_back({"You can click on the " + target +
                              "movie.bat to restore back your "
                              "'SPLITTED' file",
                          "Batch Merging information", Icon::Information, Buttons::Ok, Answer::Ok});
    }
    if (c.deleteSource) {
      Click("chkDelOrigin");
      // The notice is expected first, before the box that reports the outcome.
      expected.insert(expected.begin(), kDeleteNotice);
    }
    expected.push_back(kSplitDone);
    Click("cmdAction");
    Settle();
    EXPECT_EQ(Boxes(), expected);
    const std::vector<std::string> pieces = {
        target + "movie.avi001.kVx", target + "movie.avi002.kVx", target + "movie.avi003.kVx"};
    EXPECT_EQ(Joined(pieces), original);
    EXPECT_EQ(std::filesystem::file_size(pieces[0]), k720);
    EXPECT_EQ(std::filesystem::exists(target + "movie.bat"), c.batch);
    EXPECT_EQ(std::filesystem::exists(source), !c.deleteSource);
    ExpectResetAll("a split");
    EXPECT_TRUE(Enabled("cmdBrowse"));
    EXPECT_EQ(Focused(), "cmdBack");
    EXPECT_EQ(Control("shpProgress").width(), 1);
    // The full reset also puts the window's own size back to 1, where a refused size keeps its
    // value.
    EXPECT_EQ(main.lngSize, 1);
    main.close();
    // Removes the pieces and any batch file, so that the next case, which expects no movie.bat,
    // does not find this one's.
    std::filesystem::remove_all(target);
  }
}

// The window's split leaves one set, as kvx's does: an earlier split's recovery files, which would
// describe pieces that are gone, and its pieces under other numbers and spellings are removed.
TEST_F(Action, ASplitOverAnEarlierSetWithRecoveryFilesLeavesOnlyTheNewSet) {
  const auto source = MakeSource("movie.avi", 2000000);
  const auto target = folder / "pieces/";
  std::filesystem::create_directory(target);
  // 600000 bytes cut the source into four pieces where 720 KB makes three, so piece 004 of the
  // earlier set is not overwritten by the new split and has to be removed.
  constexpr std::int64_t kEarlier = 600000;
  ASSERT_TRUE(Split_Unseen({.source = source,
                            .target = target,
                            .size = kEarlier,
                            .recovery = Plan_Recovery("movie.avi", 2000000, kEarlier, {0, 1, 0})})
                  .complete);
  // Where the file system tells case apart, movie.avi002.KVX is a second file beside the new
  // movie.avi002.kVx. Where it folds case, both names mean one file and there is nothing to try.
  const bool spellings = !Path_Rules::Host().foldsCase;
  if (spellings) std::filesystem::rename(target + "movie.avi002.kVx", target + "movie.avi002.KVX");
  ASSERT_TRUE(std::filesystem::exists(target + "movie.avi.par2"));

  OpenSplit();
  ChooseSource(source);
  ChooseTarget(folder / "pieces");
  ChooseSize("720");
  Click("cmdAction");
  Settle();

  EXPECT_EQ(Boxes().back(), kSplitDone);
  // The full listing proves the removal: piece 004, the other spelling and the recovery files
  // would each show up as an extra name.
  EXPECT_EQ(SortedNames(target),
            (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx"}));
  EXPECT_EQ(Joined({target + "movie.avi001.kVx", target + "movie.avi002.kVx",
                    target + "movie.avi003.kVx"}),
            TempFolder::Read(source));
}

TEST_F(Action, AWholeMergeReplacesTheOldMergedFileAndResetsTheWindowWithTheFocusOnBack) {
  for (const bool deletePieces : {false, true}) {
    ui.boxes.shown.clear();
    const auto original = RandomBytes(2000000, 3);
    const auto pieces = WritePieces(original);
    // The old file has 5000 bytes where the new one has 2000000. The expected boxes hold no
    // question about it, so it is replaced silently.
    TempFolder::Write(folder / "movie.avi", RandomBytes(5000, 4));  // an old merged file
    auto& main = OpenMerge();
    // The middle piece is chosen on purpose: the merge must find the whole set from it and still
    // begin at piece 001.
    ChooseSource(pieces[1]);
    std::vector<ShownBox> expected = {kMergeDone};
    if (deletePieces) {
      Click("chkDelOrigin");
      expected.insert(expected.begin(), kDeleteNotice);
    }
    Click("cmdAction");
    Settle();
    EXPECT_EQ(Boxes(), expected);
    EXPECT_EQ(TempFolder::Read(folder / "movie.avi"), original);
    for (const auto& piece : pieces) EXPECT_EQ(std::filesystem::exists(piece), !deletePieces);
    EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
    EXPECT_TRUE(Enabled("cmdBrowse"));
    EXPECT_TRUE(Enabled("cmdBack"));
    EXPECT_FALSE(Enabled("cmdAction"));
    EXPECT_EQ(Focused(), "cmdBack");
    EXPECT_EQ(Control("shpProgress").width(), 1);
    main.close();
  }
}

// Enter presses the action as a click does: the typed target is taken first.
TEST_F(Action, EnterInTheTargetBoxSplitsIntoTheFolderTyped) {
  const auto source = MakeSource("movie.avi", 800000);
  std::filesystem::create_directory(folder / "typed");
  OpenSplit();
  ChooseSource(source);
  // A valid target is chosen first, so a split that ignored the typed text would succeed in the
  // wrong folder; the last check of the test rules that out.
  ChooseTarget(folder.Path());
  ChooseSize("720");
  Click("txtTarget");
  // Ctrl+A selects the old path, so that the typed one replaces it instead of being added to it.
  QTest::keyClick(&Control("txtTarget"), Qt::Key_A, Qt::ControlModifier);
  Type(folder / "typed");
  PressKey(Qt::Key_Return);
  EXPECT_EQ(Boxes(), std::vector<ShownBox>{kSplitDone});
  EXPECT_TRUE(std::filesystem::exists(folder / "typed/movie.avi002.kVx"));
  EXPECT_FALSE(std::filesystem::exists(folder / "movie.avi001.kVx"));
}

TEST_F(Action, ASizeLargerThanTheSourceIsRefusedAndTheSizeIsToBeChosenAgain) {
  const auto source = MakeSource("movie.avi", 800000);
  auto& main = OpenSplit();
  ChooseSource(source);
  ChooseTarget(folder.Path());
  ChooseSize("Custom");
  Type("800");  // 819200 bytes
  Click("cmdAction");
  Settle();
  EXPECT_EQ(Boxes(),
            (std::vector<ShownBox>{{"Error! SPLIT size is larger than source file",
                                    "Error SPLIT size!", Icon::Warning, Buttons::Ok, Answer::Ok}}));
  ExpectResetSome(source);
  // The refused size stays in the window's field although the controls are reset: 800 * 1024 is
  // 819200, more than the 800000 bytes of the source.
  EXPECT_EQ(main.lngSize, 819200);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
}

// The two cases lie on either side of the limit: 712 KB is 729088 bytes and is refused, 713 KB is
// 730112 bytes and is split.
TEST_F(Action, ACustomSizeBelow730110BytesIsRefusedWithTheInformationIcon) {
  const auto source = MakeSource("movie.avi", 1000000);
  struct Case {
    const char* kilobytes;
    bool refused;
  };
  for (const auto& c : {Case{"712", true}, Case{"713", false}}) {
    ui.boxes.shown.clear();
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder / "pieces");
    // The folder must exist before the press, or a question about making it would join the
    // expected boxes. In the second case it is already there, which create_directory accepts
    // without an error.
    std::filesystem::create_directory(folder / "pieces");
    ChooseSize("Custom");
    Type(c.kilobytes);
    Click("cmdAction");
    Settle();
    if (c.refused) {
      EXPECT_EQ(Boxes(),
                (std::vector<ShownBox>{
                    {"You select to 'SPLIT' a large file into size that is less than "
                     "720 KBytes which is NOT recommanded, please check",
                     "'SPLIT' size too small", Icon::Information, Buttons::Ok, Answer::Ok}}));
      ExpectResetSome(source);
    } else {
      EXPECT_EQ(Boxes(), std::vector<ShownBox>{kSplitDone});
      EXPECT_EQ(std::filesystem::file_size(folder / "pieces/movie.avi001.kVx"), 713U * 1024);
    }
    main.close();
  }
}

// Counts past 999, past what 16 bits hold too, are refused before anything is written.
TEST_F(Action, MoreThan999PiecesAreRefusedHoweverMany) {
  // 1000 is the first count that three digits cannot number, and 40000 is above 32767, the largest
  // signed 16-bit value.
  for (const std::int64_t pieces : {1000, 40000}) {
    ui.boxes.shown.clear();
    const auto source = folder / "huge.img";
    // A sparse file has the full length without filling the disk: 40000 pieces of 737280 bytes are
    // about 29 GB.
    TempFolder::MakeSparse(source, pieces * std::int64_t(k720));
    auto& main = OpenSplit();
    ChooseSource(source);
    // This folder is never made, and no question about it is expected, so the count must be
    // refused before the target is looked at.
    ChooseTarget(folder / "pieces");
    ChooseSize("720");
    EXPECT_EQ(Text("lblPieces"), std::to_string(pieces));
    Click("cmdAction");
    Settle();
    EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"Error! SPLIT file number too large! Please check",
                                               "SPLIT number too large", Icon::Warning, Buttons::Ok,
                                               Answer::Ok}}))
        << pieces;
    ExpectResetAll("too many pieces");
    EXPECT_TRUE(Enabled("cmdBrowse"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"huge.img"});
    main.close();
  }
}

// The engine abandons the operation after its own report; the window adds none and is reset.
TEST_F(Action, AnAbandonedOperationLeavesOnlyTheEnginesReport) {
  struct Case {
    const char* name;
    std::function<void()> prepare;   // up to the press of the action button
    std::vector<std::string> boxes;  // how the texts shown begin
  };
  const Case cases[] = {
      {"a split into a missing folder not made",
       [&] {
         const auto source = MakeSource("movie.avi", 800000);
         OpenSplit();
         ChooseSource(source);
         ChooseTarget(folder / "missing");
         ChooseSize("720");
         // Queued before the press, as the box is answered while the operation runs.
         ui.boxes.answers.push_back(Answer::No);  // do not make the missing folder
       },
       {"Specify target path NOT found! Would you like to create it?",
        "Splitting progress error encounter at: "}},
      {"a merge into a missing folder",
       [&] {
         const auto pieces = WritePieces(RandomBytes(2000000));
         OpenMerge();
         ChooseSource(pieces[0]);
         ChooseTarget(folder / "missing");
       },
       {"Merging progress error encounter at: "}},
  };
  for (const auto& c : cases) {
    ui.boxes.shown.clear();
    c.prepare();
    // Taken after prepare, which creates the source or the pieces, so the comparison shows only
    // what the operation itself changed.
    const auto before = folder.Names();
    Click("cmdAction");
    Settle();
    // Stops the test on a wrong count, because the loop below indexes Boxes() by the expected
    // texts.
    ASSERT_EQ(Boxes().size(), c.boxes.size()) << c.name;
    for (std::size_t i = 0; i < c.boxes.size(); ++i)
      EXPECT_TRUE(Boxes()[i].text.starts_with(c.boxes[i])) << Boxes()[i].text;
    ExpectResetAll(c.name);
    EXPECT_TRUE(Enabled("cmdBrowse")) << c.name;
    EXPECT_EQ(folder.Names(), before) << c.name << ": nothing written, nothing deleted";
    // Gives the next case an empty folder; otherwise its listing would include this case's files.
    StartNextCase();
  }
}

// Each way into the general report, ending with "< Back" as the way on.
TEST_F(Action, FailuresTheEngineDoesNotReportEndInTheGeneralReport) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // up to the press of the action button
    int number;                     // the failure reported
    bool browse;                    // cmdBrowse enabled afterwards
    std::vector<std::string> left;  // the files in the folder afterwards
  };
  const auto source = folder / "movie.avi";
  // Declared outside the table so that the lock outlives prepare, which takes it, and lasts until
  // the loop lets it go after the checks.
  std::optional<HeldLock> other;  // another program's lock, held while the button is pressed
  // Opens a split of 1000000 bytes, two pieces at 720 KB, with source and target chosen. Each case
  // picks the size itself, since that is where several of them go wrong.
  auto splitWindow = [&] {
    MakeSource("movie.avi", 1000000);
    OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder.Path());
  };
  // A count is left as it was while the source is empty; the source is refilled before the
  // press.
  const Case cases[] = {
      {"a '?' count",
       [&] {
         splitWindow();
         ChooseSize("Custom");
         Type("712");
         Click("cmdAction");  // too small: the count becomes "?"
         // With the source empty, choosing 720 leaves the "?" in place. The file is then refilled,
         // so that the count alone makes the press fail, as "?" is no number.
         TempFolder::Write(source, {});
         ChooseSize("720");
         MakeSource("movie.avi", 1000000);
       },
       failure::kTypeMismatch,
       false,
       {"movie.avi"}},
      {"an 'E' count",
       [&] {
         splitWindow();
         ChooseSize("Custom");
         // Text that is no number turns the count into "E". Emptying the source before "800" is
         // typed keeps it there, although the size is valid by then.
         Type("x");
         TempFolder::Write(source, {});
         Type("800");
         MakeSource("movie.avi", 1000000);
       },
       failure::kTypeMismatch,
       false,
       {"movie.avi"}},
      {"a set of one piece",
       [&] {
         // 1000 bytes fit in one piece, so only movie.avi001.kVx is written.
         WritePieces(RandomBytes(1000));
         TempFolder::Write(folder / "movie.avi", RandomBytes(10));
         OpenMerge();
         ChooseSource(folder / "movie.avi001.kVx");
       },
       failure::kTypeMismatch,
       false,
       {"movie.avi", "movie.avi001.kVx"}},  // the old merged file kept
      {"an empty piece in merge mode",
       [&] {
         // The one case in the table after which cmdBrowse is enabled.
         TempFolder::Write(folder / "movie.avi002.kVx", {});
         OpenMerge();
         ChooseSource(folder / "movie.avi002.kVx");
       },
       failure::kInvalidCall,
       true,
       {"movie.avi002.kVx"}},
      {"a source gone before the press",
       [&] {
         splitWindow();
         ChooseSize("720");
         std::filesystem::remove(source);
       },
       failure::kFileNotFound,
       false,
       {}},
      {"a source that cannot be deleted after the split",
       [&] {
         splitWindow();
         ChooseSize("720");
         Click("chkDelOrigin");
         // Calls are counted from the start of the test, so the failing one is given relative to
         // the count so far: the next delete after this point. The split itself has succeeded by
         // then, which is why both pieces remain beside the source.
         files.FailOn(FailingFiles::Op::Delete, files.Calls(FailingFiles::Op::Delete) + 1,
                      failure::kPermissionDenied);
       },
       failure::kPermissionDenied,
       false,
       {"movie.avi", "movie.avi001.kVx", "movie.avi002.kVx"}},
      {"an old merged file in use by another operation",
       [&] {
         WritePieces(RandomBytes(2000000));
         TempFolder::Write(folder / "movie.avi", RandomBytes(10));
         OpenMerge();
         ChooseSource(folder / "movie.avi002.kVx");
         // Held through the press, so the merge cannot replace the old file. That file and all
         // three pieces must remain.
         other.emplace(folder / "movie.avi");
       },
       failure::kPermissionDenied,
       false,
       {"movie.avi", "movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx"}},
  };
  for (const auto& c : cases) {
    ui.boxes.shown.clear();
    c.prepare();
    Click("cmdAction");
    Settle();
    ExpectGeneralReport(StandardText(c.number));
    // Neither success message may appear, even where the pieces were written and only the delete
    // of the source failed.
    for (const auto& done : {kSplitDone, kMergeDone})
      EXPECT_EQ(std::ranges::count(Boxes(), done), 0) << c.name;
    ExpectResetAll(c.name);
    EXPECT_EQ(Enabled("cmdBrowse"), c.browse) << c.name;
    EXPECT_EQ(folder.Names(), c.left) << c.name;
    // The lock is released before the folder is emptied, since some systems refuse to delete a
    // file that is held open.
    other.reset();
    StartNextCase();
  }
}

// The old merged file is replaced only by a complete new one: when the set cannot be merged, or
// the merge fails half way, the old file is still there and the window ends as an abandoned
// merge does.
TEST_F(Action, AMergeThatFailsLeavesTheOldMergedFile) {
  // `spoil` gets the paths of a complete set of three pieces and makes that set, or the disk,
  // unfit for the merge.
  struct Case {
    const char* name;
    std::function<void(const std::vector<std::string>&)> spoil;
    std::string says;  // after "Merging progress error encounter at: Tovik_Splitter "
  };
  const Case cases[] = {
      {"a missing middle piece", [](const auto& pieces) { std::filesystem::remove(pieces[1]); },
       StandardText(failure::kFileNotFound) + ": " + folder / "movie.avi002.kVx"},
      {"a short middle piece",
       [](const auto& pieces) { std::filesystem::resize_file(pieces[1], 1000); },
       StandardText(failure::kBadRecordLength) + ": " + folder / "movie.avi002.kVx"},
      // Last: the disk stays full.
      {"a disk that fills at the second piece",
       [&](const auto&) { files.FillDiskAfter(std::int64_t{k720} + 1000); },
       StandardText(failure::kDiskFull)},
  };
  for (const auto& c : cases) {
    ui.boxes.shown.clear();
    const auto pieces = WritePieces(RandomBytes(2000000, 3));
    c.spoil(pieces);
    const auto old = RandomBytes(5000, 4);
    TempFolder::Write(folder / "movie.avi", old);
    // Listed after the set is spoiled, so a piece removed on purpose is not expected back.
    const auto before = folder.Names();
    OpenMerge();
    ChooseSource(pieces[0]);
    // Asks for the pieces to be deleted, to show that a failed merge does not do it.
    Click("chkDelOrigin");
    Click("cmdAction");
    Settle();
    ASSERT_EQ(Boxes().size(), 2U) << c.name;
    EXPECT_EQ(Boxes()[0], kDeleteNotice);
    EXPECT_TRUE(Boxes()[1].text.starts_with("Merging progress error encounter at: Tovik_Splitter " +
                                            c.says))
        << Boxes()[1].text;
    EXPECT_EQ(Boxes()[1].title, "Merging file ERROR!");
    ExpectResetAll(c.name);
    EXPECT_TRUE(Enabled("cmdBrowse")) << c.name;
    EXPECT_EQ(TempFolder::Read(folder / "movie.avi"), old) << c.name;
    // The same names as before mean that no piece was deleted and that no partly written file
    // stays behind.
    EXPECT_EQ(folder.Names(), before) << c.name;
    StartNextCase();
  }
}

// Another program appends to the source while it is split: the source is kept and the window
// says why instead of reporting success.
TEST_F(Action, ASourceThatChangedWhileItWasSplitIsNotDeleted) {
  const auto source = MakeSource("movie.avi", 1000000);
  std::filesystem::create_directory(folder / "pieces");
  OpenSplit();
  ChooseSource(source);
  ChooseTarget(folder / "pieces");
  ChooseSize("720");
  Click("chkDelOrigin");
  // The same bytes with one more at the end, 1000001 in all, so a delete would lose data that no
  // piece holds.
  auto grown = TempFolder::Read(source);
  grown.push_back('+');
  // The split opens the source first; the next open is the one before the delete.
  files.Before(FailingFiles::Op::OpenRead, files.Calls(FailingFiles::Op::OpenRead) + 2,
               [&] { TempFolder::Write(source, grown); });
  Click("cmdAction");
  Settle();
  ExpectGeneralReport(StandardText(failure::kPathFileAccess) + ": " + source +
                      " changed while it was split, so it is kept");
  EXPECT_EQ(std::ranges::count(Boxes(), kSplitDone), 0);
  // The byte added by the other program must survive, and the finished pieces stay as well.
  EXPECT_EQ(TempFolder::Read(source), grown);
  EXPECT_TRUE(std::filesystem::exists(folder / "pieces/movie.avi002.kVx"));
}

}  // namespace
}  // namespace tovik::test
