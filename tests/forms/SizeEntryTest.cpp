// The piece size: the listed sizes, "Custom" and the keys typed into the custom box.

#include <QAbstractItemView>
#include <QClipboard>

#include "WindowFixture.h"

using namespace Qt::StringLiterals;

namespace tovik::test {
namespace {

// A split window with a 5,000,000-byte source chosen.
class SizeEntry : public WindowTest {
 protected:
  // OpenSplit runs in the initializer list because main is a reference and must be bound there.
  // With source and target already chosen, a test has only the size left to set before the action
  // is enabled.
  SizeEntry() : main(OpenSplit()) {
    ChooseSource(MakeSource("movie.avi", 5000000));
    ChooseTarget(folder.Path());
  }

  QLineEdit& Custom() { return Control<QLineEdit>("txtCustom"); }

  frmMain& main;
};

// An entry counts units of 1024 bytes, and the piece count is rounded up: 720 * 1024 = 737280, and
// 5000000 / 737280 = 6.78 gives 7 pieces. For a listed size the custom box is disabled and shows
// the diskette's description instead of a number.
TEST_F(SizeEntry, AListedSizeSetsTheBytesTheCountAndTheDisketteAndEnablesTheAction) {
  struct Case {
    const char* entry;
    std::int32_t bytes;
    const char* pieces;
    const char* diskette;
  };
  const Case cases[] = {
      {"720", 737280, "7", "3.5' Double density - 720"},
      {"1180", 1208320, "5", "5.4' Floppy diskette - 1180"},
      {"1420", 1454080, "4", "3.5' Floppy diskette - 1420"},
  };
  for (const auto& c : cases) {
    // Ticked anew before every choice, or the unticking checked below would pass without having
    // happened. setChecked works on a disabled box too, which a click would not.
    Control<QCheckBox>("chkBatch").setChecked(true);
    Control<QCheckBox>("chkDelOrigin").setChecked(true);
    ChooseSize(c.entry);
    EXPECT_EQ(main.lngSize, c.bytes) << c.entry;
    EXPECT_EQ(Text("lblPieces"), c.pieces) << c.entry;
    EXPECT_EQ(Text("txtCustom"), c.diskette) << c.entry;
    EXPECT_FALSE(Enabled("txtCustom"));
    EXPECT_TRUE(Enabled("cmdAction"));
    for (const char* option : {"chkBatch", "chkDelOrigin"}) {
      EXPECT_TRUE(Enabled(option)) << option;
      EXPECT_FALSE(Control<QCheckBox>(option).isChecked()) << "every choice unticks " << option;
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// Choosing "Custom" changes neither the bytes nor the count; the "1" on show is not yet the size.
// Since it is wholly selected, the first digit typed replaces it.
TEST_F(SizeEntry, CustomKeepsTheSizeChosenBeforeAndOffersAWhollySelectedOne) {
  ChooseSize("1420");
  ChooseSize("Custom");
  EXPECT_EQ(main.lngSize, 1454080);
  EXPECT_EQ(Text("lblPieces"), "4");
  EXPECT_EQ(Custom().text().toStdString(), "1");
  EXPECT_EQ(Custom().selectedText().toStdString(), "1");
  EXPECT_EQ(Focused(), "txtCustom");
  EXPECT_TRUE(Enabled("cmdAction"));
}

struct KeysCase {
  const char* keys;  // typed after choosing "Custom" behind "1420"
  const char* text;
  // True where the box is back at its selected "1", ready to be typed over; false where the caret
  // stands in accepted text.
  bool wholeSelected;
  std::int32_t bytes;
  // "E" takes the place of a number after a refused key, when the action is disabled too.
  const char* pieces;
  bool action;
  int beeps;
  std::vector<ShownBox> boxes;
};

// In the keys, "<" is Home, ">" moves behind the text, "\b" is Backspace and "\x7f" is Delete. So
// ">0" makes "10", 10240 bytes and 489 pieces, while "5<0" makes "05", still 5 * 1024 = 5120
// bytes. The limit comes from 32 bits: 2097151 * 1024 = 2147482624 fits, but 2097152 * 1024 is
// 2147483648, one above the largest value.
TEST_F(SizeEntry, TypedKeysGiveTheSizeOrAreRefused) {
  const std::vector<ShownBox> byZero = {
      {"Error! Division by Zero!", "Error!", Icon::Warning, Buttons::Ok, Answer::Ok}};
  const KeysCase cases[] = {
      {"1420", "1420", false, 1454080, "4", true, 0, {}},
      {"0", "1", true, 1, "E", false, 0, byZero},  // over the selected "1"
      {">0", "10", false, 10240, "489", true, 0, {}},
      {"5<0", "05", false, 5120, "977", true, 0, {}},
      {"a", "1", true, 1, "E", false, 1, {}},
      {" ", "1", true, 1, "E", false, 1, {}},
      {">\b", "1", true, 1, "E", false, 1, {}},
      {"\x7f", "1", true, 1454080, "4", true, 0, {}},  // emptied without a character typed
      {"2097151", "2097151", false, 2147482624, "1", true, 0, {}},
      {"2097152", "1", true, 1, "E", false, 1, {}},  // the largest size lngSize holds, and one more
      {"\x16", "1", true, 1, "E", false, 1, {}},     // Ctrl+V types a character: no paste
  };
  // Were Ctrl+V to paste, the box would read "25" instead of the "1" its case expects.
  QApplication::clipboard()->setText(u"25"_s);
  for (const auto& c : cases) {
    ui.boxes.shown.clear();
    ui.beeps = 0;
    // "Custom" keeps the size chosen before, so without this step a case would start from the
    // bytes the previous one left. The case that only presses Delete relies on it to find 1454080.
    ChooseSize("1420");
    ChooseSize("Custom");
    Type(c.keys);
    EXPECT_EQ(Custom().text().toStdString(), c.text) << c.keys;
    EXPECT_EQ(Custom().selectedText() == Custom().text(), c.wholeSelected) << c.keys;
    EXPECT_EQ(main.lngSize, c.bytes) << c.keys;
    EXPECT_EQ(Text("lblPieces"), c.pieces) << c.keys;
    EXPECT_EQ(Enabled("cmdAction"), c.action) << c.keys;
    EXPECT_EQ(ui.beeps, c.beeps) << c.keys;
    EXPECT_EQ(Boxes(), c.boxes) << c.keys;
    EXPECT_EQ(Focused(), "txtCustom") << c.keys;
  }
}

// A typed zero is checked at once, so the zero is reached by deleting: "10", Home, Delete leaves
// "0", which is refused when Tab leaves the box. "100" treated the same way leaves "00", which
// raises no box and stays.
TEST_F(SizeEntry, LeavingTheCustomBoxAtZeroResetsTheSizeButTwoZerosPass) {
  struct Case {
    const char* keys;  // editing that types no zero: Home and Delete
    bool refused;
  };
  for (const auto& c : {Case{"10<\x7f", true}, Case{"100<\x7f", false}}) {
    ui.boxes.shown.clear();
    ChooseSize("Custom");
    Type(c.keys);
    PressKey(Qt::Key_Tab);
    if (c.refused) {
      EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"Error! Can NOT divide by zero!", "Division by 0!",
                                                 Icon::Warning, Buttons::Ok, Answer::Ok}}));
      EXPECT_EQ(Text("cboSize"), "Custom");
      EXPECT_EQ(Text("lblPieces"), "?");
      EXPECT_EQ(Text("txtCustom"), "1");
      EXPECT_FALSE(Enabled("txtCustom"));
      EXPECT_FALSE(Enabled("cmdAction"));
    } else {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(Text("txtCustom"), "00");
    }
  }
}

// "1" begins both 1180 and 1420, so a completing box would fill in the rest. The typed text
// reaches lngSize as it stands, 1 and not 1024, and the action stays disabled until a list entry
// is chosen.
TEST_F(SizeEntry, TypingInTheSizeBoxItselfDisablesTheActionUntilAnEntryIsChosen) {
  ChooseSize("Custom");
  Control("cboSize").setFocus();
  QTest::keyClick(&Control("cboSize"), Qt::Key_A, Qt::ControlModifier);
  Type("1");
  EXPECT_EQ(Text("cboSize"), "1") << "what is typed, not completed from the list";
  EXPECT_FALSE(Enabled("txtCustom"));
  EXPECT_FALSE(Enabled("cmdAction"));
  EXPECT_EQ(main.lngSize, 1);
  ChooseSize("720");
  EXPECT_TRUE(Enabled("cmdAction"));
  EXPECT_EQ(main.lngSize, 737280);
}

// The new size alone would give 4 pieces. With the file gone there is no length to divide, so the
// 7 counted for 720 stays, and no box appears.
TEST_F(SizeEntry, AnAbsentSourceKeepsTheCountWhileTheSizeChanges) {
  ChooseSize("720");
  std::filesystem::remove(Text("lblBrowse"));
  ChooseSize("1420");
  EXPECT_EQ(main.lngSize, 1454080);
  EXPECT_EQ(Text("lblPieces"), "7");
  EXPECT_TRUE(Boxes().empty());
}

// The keyboard's way through the size list: Alt+Down opens it, the arrows move in it and Enter
// chooses the entry and no more, so that the options can still be ticked, whether a size was
// chosen before or not. With the list closed, Enter presses the default button as ever.
TEST_F(SizeEntry, EnterInTheOpenListOnlyChoosesTheSize) {
  auto& box = Control<QComboBox>("cboSize");
  auto* list = box.view();
  // Keys as the window system hands them on: to the open list, else to the focused control.
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(main.windowHandle(), key, modifiers);
    Settle();
  };
  // The empty string leaves the window without a chosen size for the first pass. The second pass
  // sets 720 first, so that 1420 is again a change.
  for (const char* before : {"", "720"}) {
    if (*before != '\0') ChooseSize(before);
    box.setFocus();
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window())) << before;
    // The row count bounds the search: if 1420 is never reached, the loop ends and the checks
    // below fail instead of the test hanging.
    for (int row = 0; row < box.count() && list->currentIndex().data() != u"1420"_s; ++row)
      press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible()) << before;
    EXPECT_EQ(Text("cboSize"), "1420") << before;
    EXPECT_EQ(main.lngSize, 1454080) << before;
    EXPECT_EQ(Text("lblPieces"), "4") << before;
    EXPECT_TRUE(Enabled("cmdAction")) << before;
    EXPECT_TRUE(Enabled("chkBatch")) << before;
    EXPECT_EQ(Focused(), "cboSize") << before;
    EXPECT_TRUE(Boxes().empty()) << before << ": nothing split";
    // The target is this same folder, so any piece or script written by that Enter would show up
    // beside the source.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"}) << before;
  }
  // Ticking this after the list has closed shows that the options are still usable, and it makes
  // the split write movie.bat, checked at the end. Piece 004 is the last of the four that 1420
  // gives.
  Click("chkBatch");
  box.setFocus();
  press(Qt::Key_Return);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "File Splitting completed successfully!");
  EXPECT_TRUE(std::filesystem::exists(folder / "movie.bat"));
  EXPECT_TRUE(std::filesystem::exists(folder / "movie.avi004.kVx"));
}

}  // namespace
}  // namespace tovik::test
