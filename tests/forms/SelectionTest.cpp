// Choosing the source with the file dialog and the target with the folder picker or by typing.

#include "WindowFixture.h"

namespace tovik::test {
namespace {

using Selection = WindowTest;

// The two lengths sit on either side of the limit, so a comparison off by one fails here. Each
// case opens and closes its own window, so the accepted length does not start from the state a
// refusal leaves.
TEST_F(Selection, ASplitSourceMustBeAtLeast730110BytesLong) {
  struct Case {
    std::size_t length;
    bool accepted;
  };
  for (const auto& c : {Case{730109, false}, Case{730110, true}}) {
    // The refused length leaves its box in the list, and the accepted one, which comes second,
    // expects the list to be empty.
    ui.boxes.shown.clear();
    auto& main = OpenSplit();
    const auto source = MakeSource("movie.avi", c.length);
    ChooseSource(source);
    EXPECT_EQ(ui.dialogs.back().DialogTitle, "SPLIT a 'LARGE' file");
    EXPECT_EQ(ui.dialogs.back().Filter, "All Files (*.*)| *.*");
    if (c.accepted) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(Text("lblBrowse"), source);
      for (const char* name : {"txtTarget", "cmdTarget", "cboSize", "chkDelOrigin"})
        EXPECT_TRUE(Enabled(name)) << name;
      // No size has been chosen yet, so the action stays disabled while the controls for the
      // remaining choices come on.
      EXPECT_FALSE(Enabled("cmdAction"));
      EXPECT_EQ(Focused(), "cmdTarget");
    } else {
      EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"File is too small to 'SPLIT'!",
                                                 "Source file too small to 'SPLIT'!",
                                                 Icon::Information, Buttons::Ok, Answer::Ok}}));
      EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
      for (const char* name : {"txtTarget", "cmdTarget", "cboSize", "chkDelOrigin"})
        EXPECT_FALSE(Enabled(name)) << name;
    }
    main.close();
  }
}

// An empty optional stands for a cancelled dialog. Either way the target returns to the host's
// default and the size to its prompt. The cases differ in the source: a new one replaces the old
// and leaves the size box enabled, while a cancel forgets it and disables the box.
TEST_F(Selection, ANewSourceOrACancelledDialogClearsTheTargetAndSizeChosenBefore) {
  const auto source = MakeSource("movie.avi", 800000);
  const auto other = MakeSource("other.avi", 900000);
  for (const std::optional<std::string>& next :
       {std::optional<std::string>(other), std::optional<std::string>()}) {
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder.Path());
    ChooseSize("720");
    // Without this check, the disabled action expected below could simply mean that it had never
    // been enabled.
    ASSERT_TRUE(Enabled("cmdAction"));
    // The answer has to be queued before the click, because the click opens the dialog that takes
    // it.
    ui.openAnswers.push_back(next);
    Click("cmdBrowse");
    Settle();
    EXPECT_EQ(Text("txtTarget"), Path_Rules::Host().defaultTarget);
    EXPECT_EQ(main.strTarget, Path_Rules::Host().defaultTarget);
    EXPECT_EQ(Text("cboSize"), "select size");
    EXPECT_EQ(Text("lblPieces"), "0");
    EXPECT_FALSE(Enabled("cmdAction"));
    EXPECT_EQ(Text("lblBrowse"), next ? *next : "click the right button to select a source file");
    EXPECT_EQ(Enabled("cboSize"), next.has_value());
    main.close();
  }
}

// A separator is added only where the picked folder lacks one: "pieces" becomes "pieces/", but the
// root "/" must not become "//".
TEST_F(Selection, APickedSplitFolderEndsInASeparatorAndLeadsToTheSize) {
  const auto source = MakeSource("movie.avi", 800000);
  struct Case {
    std::string picked;
    std::string target;
  };
  for (const auto& c : {Case{folder / "pieces", folder / "pieces/"}, Case{"/", "/"}}) {
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(c.picked);
    EXPECT_EQ(ui.folderTitles.back(), "Select For Destination Directory To Save: ");
    EXPECT_EQ(Text("txtTarget"), c.target);
    EXPECT_EQ(main.strTarget, c.target);
    EXPECT_EQ(Focused(), "cboSize");
    main.close();
  }
}

TEST_F(Selection, ACancelledFolderPickerKeepsTheTargetChosenBefore) {
  const auto source = MakeSource("movie.avi", 800000);
  auto& main = OpenSplit();
  ChooseSource(source);
  ChooseTarget(folder / "pieces");
  // An empty answer is the picker's cancel. Unlike a cancelled source dialog it resets nothing, so
  // the target keeps the separator added at the first pick.
  ChooseTarget("");
  EXPECT_EQ(Text("txtTarget"), folder / "pieces/");
  EXPECT_EQ(main.strTarget, folder / "pieces/");
}

// The proposed name is the piece's name without its number and extension: "movie.avi002.kVx" gives
// "movie.avi". The box shows folder and name together, while strTarget holds the folder alone,
// ending in a separator. The box is disabled in a merge, so the folder changes through the picker,
// after which the focus moves on to the action.
TEST_F(Selection, AMergePieceProposesTheSourceNameInThePiecesFolderOrInAPickedOne) {
  const auto piece = MakeSource("movie.avi002.kVx", 1000);
  auto& main = OpenMerge();
  ChooseSource(piece);
  EXPECT_EQ(ui.dialogs.back().DialogTitle, "MERGE those 'SPLITTED' *.kVx file");
  EXPECT_EQ(Text("txtTarget"), folder / "movie.avi");
  EXPECT_TRUE(Enabled("cmdAction"));
  EXPECT_FALSE(Enabled("txtTarget"));
  EXPECT_EQ(Focused(), "cmdTarget");
  ChooseTarget(folder / "out");
  EXPECT_EQ(Text("txtTarget"), folder / "out/movie.avi");
  EXPECT_EQ(main.strTarget, folder / "out/");
  EXPECT_EQ(Focused(), "cmdAction");
  EXPECT_TRUE(Boxes().empty());
}

// A piece's name ends in seven characters such as "002.kVx". "ab.kVx" has only six in all, so no
// source name can be taken from it. The window then goes back to waiting for a source, with only
// the browse button of these three enabled.
TEST_F(Selection, AMergeFileWithNoSourceNameIsReportedAndForgotten) {
  const auto piece = MakeSource("ab.kVx", 1000);
  OpenMerge();
  ChooseSource(piece);
  ASSERT_EQ(Boxes().size(), 1U);
  EXPECT_TRUE(Boxes()[0].text.starts_with("Error occur at: ")) << Boxes()[0].text;
  EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
  EXPECT_FALSE(Enabled("cmdAction"));
  EXPECT_FALSE(Enabled("cmdTarget"));
  EXPECT_TRUE(Enabled("cmdBrowse"));
}

// Typing a target and leaving the box, under one host's rules, which refuse with their own box.
struct TypedCase {
  // Typed over the whole default target; empty means that the box is cleared instead.
  std::string typed;
  std::string target;  // in the box and strTarget afterwards
  bool refused;
};

// The path rules are handed to the window fixture rather than taken from the machine, so the
// Windows and the POSIX cases both run on either system. A derived fixture supplies its rules and
// the words of its refusal; Check does the rest.
class TypedTarget : public WindowTest {
 protected:
  TypedTarget(const Path_Rules& rules, const char* refusalText, const char* refusalTitle)
      : WindowTest(rules),
        refusal_{refusalText, refusalTitle, Icon::Warning, Buttons::Ok, Answer::Ok} {}

  void Check(const TypedCase& c) {
    const auto source = MakeSource("movie.avi", 800000);
    ui.boxes.shown.clear();
    auto& main = OpenSplit();
    ChooseSource(source);
    Click("txtTarget");
    // Selecting everything first makes the typed text replace the default target instead of being
    // inserted into it.
    QTest::keyClick(&Control("txtTarget"), Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string would press no key and leave the default in place, so the Delete key
    // removes the selection.
    Type(c.typed.empty() ? std::string("\x7f") : c.typed);
    // The target is judged when the focus leaves the box, so nothing below holds before this key.
    PressKey(Qt::Key_Tab);
    EXPECT_NE(Focused(), "txtTarget");
    EXPECT_EQ(Text("txtTarget"), c.target) << c.typed;
    EXPECT_EQ(main.strTarget, c.target) << c.typed;
    // The whole list is compared, so a refusal must show its box exactly once and an accepted
    // target must show none.
    EXPECT_EQ(Boxes(), c.refused ? std::vector{refusal_} : std::vector<ShownBox>{}) << c.typed;
    main.close();
  }

 private:
  ShownBox refusal_;
};

class WindowsTypedTarget : public TypedTarget {
 protected:
  WindowsTypedTarget()
      : TypedTarget(Path_Rules::Windows(), "Invalid drive letter! Default C: drive will use here",
                    "Invalid drive!") {}
};

class PosixTypedTarget : public TypedTarget {
 protected:
  PosixTypedTarget()
      : TypedTarget(Path_Rules::Posix(), "Invalid folder! Default home folder will use here",
                    "Invalid folder!") {}
};

// An accepted path gains a closing backslash if it has none and keeps its letter's case, as
// "d:\work" becomes "d:\work\". A bare "D:" is refused for want of the backslash and falls back to
// C:, not to the root of D:. A network share has no drive letter and is refused as well.
TEST_F(WindowsTypedTarget, OnlyADriveFromCToZIsTestedAndTheCaseIsKept) {
  const TypedCase cases[] = {
      {"d:\\work", "d:\\work\\", false},
      {"C:\\Out\\", "C:\\Out\\", false},
      {"Z:\\", "Z:\\", false},
      {"A:\\", "C:\\", true},
      {"B:\\Disk", "C:\\", true},
      {"D:", "C:\\", true},
      {R"(\\Server\Share)", "C:\\", true},
      {"", "C:\\", true},
  };
  for (const auto& c : cases) Check(c);
}

// A refused folder gives way to the home folder, ending in "/".
TEST_F(PosixTypedTarget, OnlyAnAbsoluteFolderIsTaken) {
  // The home folder differs from one machine and user to the next, so the expected target is read
  // from the rules instead of being written out.
  const auto& home = Path_Rules::Posix().defaultTarget;
  const TypedCase cases[] = {
      {"/srv/out", "/srv/out/", false}, {"/", "/", false},    {"/srv/out/", "/srv/out/", false},
      {"srv/out", home, true},          {"C:\\", home, true}, {"", home, true},
  };
  for (const auto& c : cases) Check(c);
}

}  // namespace
}  // namespace tovik::test
