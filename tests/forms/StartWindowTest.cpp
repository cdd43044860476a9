// The start window: its design, the modes it opens, About and Esc.

#include "WindowFixture.h"
#include "modSplit_Merge.h"

namespace tovik::test {
namespace {

using StartWindow = WindowTest;

// The expected look of one button. The place is x, y, width and height within its parent, and an
// empty font means that the button must have its window's own font.
struct Placed {
  const char* name;
  QRect place;
  const char* text;
  const char* toolTip;
  DesignedFont font;
};

// Equal minimum and maximum sizes are what keeps the window from being resized. The Tab presses at
// the end run from the initial focus, so they check the tab order as well.
TEST_F(StartWindow, IsDesignedAsAFixedGreyWindowWithThreeButtonsAndTheFocusOnSplit) {
  auto& window = Start();
  EXPECT_EQ(window.windowTitle().toStdString(), "Split and Merge by Tovik");
  EXPECT_EQ(window.size(), QSize(225, 49));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() &
               (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_FALSE(window.windowIcon().isNull());
  const Placed buttons[] = {
      {"cmdSplit",
       {8, 8, 81, 33},
       "Split",
       "click this button to 'SPLIT' a large file...",
       {"MS Sans Serif", 9.75}},
      {"cmdMerge",
       {96, 8, 81, 33},
       "Merge",
       "click this button to 'MERGE' those 'SPLITTED' *.kVx file",
       {"MS Sans Serif", 9.75}},
      {"cmdAbout", {184, 8, 33, 33}, "", "about...", {}},
  };
  for (const auto& button : buttons) {
    EXPECT_EQ(Control(button.name).geometry(), button.place) << button.name;
    EXPECT_EQ(Text(button.name), button.text) << button.name;
    EXPECT_EQ(Control(button.name).toolTip().toStdString(), button.toolTip) << button.name;
    ExpectFont(Control(button.name), button.font);
  }
  EXPECT_FALSE(Control<QPushButton>("cmdAbout").icon().isNull());
  EXPECT_EQ(Focused(), "cmdSplit");
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "cmdMerge");
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "cmdAbout");
}

// No control is clicked first, so Enter reaches Split through the initial focus alone. Loaded then
// also checks that the start window has gone, because it expects exactly one visible window.
TEST_F(StartWindow, EnterOnAFreshWindowPressesSplitWithoutABox) {
  Start();
  PressKey(Qt::Key_Return);
  auto& main = Loaded<frmMain>();
  EXPECT_EQ(main.windowTitle().toStdString(), "SPLIT a 'LARGE' file");
  EXPECT_EQ(main.cmdlgBrowse.Filter, "All Files (*.*)| *.*");
  EXPECT_EQ(Text("cmdAction"), "Split");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartWindow, AboutSaysWhatTheProgramIsInOneSentenceEndingInTheAddress) {
  Start();
  Click("cmdAbout");
  ASSERT_EQ(Boxes().size(), 1U);
  const auto& about = Boxes().front();
  EXPECT_EQ(about.title, "About");
  EXPECT_EQ(about.icon, Icon::Information);
  EXPECT_EQ(about.buttons, Buttons::Ok);
  EXPECT_TRUE(about.text.ends_with(" at " + std::string(kWebAddress))) << about.text;
  for (const char* word : {"split", "merge", "diskette", "Tovik"})
    EXPECT_NE(about.text.find(word), std::string::npos) << word;
  // The address is cut off before looking for sentence marks, since the dots inside it would be
  // taken for the end of a sentence.
  const auto sentence = about.text.substr(0, about.text.size() - kWebAddress.size());
  EXPECT_EQ(sentence.find_first_of(".!?"), std::string::npos) << "one sentence";
  // Called for its check alone: it throws unless the start window is still loaded after the box.
  Loaded<frmSplitter>();
}

// The scripted services count the requests to end instead of ending the process, so the window is
// still there after Esc and can be closed as well. Each way must add one to the count.
TEST_F(StartWindow, EscOrTheCloseButtonEndsTheProgram) {
  Start();
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(ui.ends, 1);
  Loaded<frmSplitter>().close();
  EXPECT_EQ(ui.ends, 2);
}

}  // namespace
}  // namespace tovik::test
