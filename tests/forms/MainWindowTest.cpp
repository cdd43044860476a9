// The main window: its design, the merge layout, going back, Esc and the check-box notices.

#include "WindowFixture.h"

using namespace Qt::StringLiterals;

namespace tovik::test {
namespace {

using MainWindow = WindowTest;

// One row of kDesign. The opening test compares all of it with the fresh window, while the test
// that comes back from merging uses just the name and the place. With sizedToText set, the width
// and height are never compared.
struct Designed {
  const char* name;
  QRect place;  // for a label sized to its text, the corner alone is designed
  const char* text;
  bool enabled;
  DesignedFont font;
  const char* toolTip;
  bool sizedToText;
};

constexpr DesignedFont kWindowFont{};
constexpr DesignedFont kSans{"MS Sans Serif", 9.75};
constexpr DesignedFont kArial{"Arial", 9};
constexpr DesignedFont kArialBold{"Arial", 9, true};
constexpr DesignedFont kArialLarge{"Arial", 9.75, true};

// The designed places at 15 twips to the pixel; thirds of a pixel are rounded.
const Designed kDesign[] = {
    {"lblSource", {8, 15, 66, 16}, "Source file:", true, kSans, "", true},
    {"lblBrowse",
     {88, 8, 321, 22},
     "click the right button to select a source file",
     false,
     kArialBold,
     "",
     false},
    {"cmdBrowse",
     {416, 8, 25, 25},
     "...",
     true,
     kWindowFont,
     "click here to browse for source file...",
     false},
    {"lblTarget", {8, 47, 72, 16}, "Target path:", true, kSans, "", true},
    {"txtTarget",
     {88, 40, 321, 22},
     Path_Rules::Host().defaultTarget.c_str(),
     false,
     kArialBold,
     "",
     false},
    {"cmdTarget",
     {416, 40, 25, 25},
     "...",
     false,
     kWindowFont,
     "click here to select the destination output target...",
     false},
    {"lblInfo", {8, 84, 50, 15}, "Split into:", true, kArial, "", true},
    {"cboSize",
     {88, 80, 81, 23},
     "select size",
     false,
     kArial,
     "select 'SPLIT' size here...",
     false},
    {"lblPieces", {200, 83, 7, 16}, "0", true, kArialLarge, "", true},
    {"txtCustom", {240, 80, 161, 22}, "0", false, kArial, "", false},
    {"Label1", {408, 85, 34, 14}, "Kbytes", true, {"Arial", 8.25}, "", true},
    {"chkBatch",
     {8, 108, 265, 17},
     "Create a self Merging batch file (*.bat)",
     false,
     kWindowFont,
     "",
     false},
    {"chkDelOrigin",
     {8, 126, 265, 17},
     "Delete origin or part file after Split or Merge!",
     false,
     kArial,
     "",
     false},
    {"cmdAction",
     {280, 116, 81, 25},
     "Split",
     false,
     kSans,
     "click here to 'SPLIT' or 'MERGE' file...",
     false},
    {"cmdBack",
     {368, 116, 73, 25},
     "< Back",
     true,
     kSans,
     "back to previous window state...",
     false},
};

// The control stands at its designed place, or a label at its designed corner showing its whole
// text.
void ExpectPlaced(const QWidget& control, const Designed& design) {
  if (!design.sizedToText) {
    EXPECT_EQ(control.geometry(), design.place) << design.name;
    return;
  }
  // The label's size depends on how wide the machine's font draws its text, so it is compared with
  // the label's own size hint, and just the corner with the design.
  EXPECT_EQ(control.pos(), design.place.topLeft()) << design.name;
  EXPECT_EQ(control.size(), control.sizeHint()) << design.name;
}

TEST_F(MainWindow, OpensWithOnlyTheSourceButtonAndBackEnabledAndTheFocusOnTheSourceButton) {
  auto& main = OpenSplit();
  EXPECT_EQ(main.size(), QSize(447, 158));
  EXPECT_EQ(main.minimumSize(), main.maximumSize());
  for (const auto& control : kDesign) {
    ExpectPlaced(Control(control.name), control);
    EXPECT_EQ(Text(control.name), control.text) << control.name;
    EXPECT_EQ(Enabled(control.name), control.enabled) << control.name;
    EXPECT_TRUE(Control(control.name).isVisible()) << control.name;
    ExpectFont(Control(control.name), control.font);
    EXPECT_EQ(Control(control.name).toolTip().toStdString(), control.toolTip) << control.name;
  }
  // lblMsg has no row in kDesign because the loop above expects its controls to be visible, and
  // this label stays hidden until an operation runs.
  EXPECT_FALSE(Control("lblMsg").isVisible());
  EXPECT_EQ(Text("lblMsg"), "Processing, please wait...");
  EXPECT_EQ(Control("lblMsg").pos(), QPoint(142, 64));
  EXPECT_EQ(Control("lblMsg").size(), Control("lblMsg").sizeHint());
  ExpectFont(Control("lblMsg"), kArialLarge);
  // The option boxes stand on the system's menu colour, from edge to edge.
  const auto drawn = main.grab().toImage();
  // Both option boxes are disabled in a fresh window, so the expected colour comes from the
  // palette's disabled group, which may differ from the active one.
  const auto menu = QApplication::palette("QMenu").color(QPalette::Disabled, QPalette::Window);
  for (const char* option : {"chkBatch", "chkDelOrigin"}) {
    // The sample is the last column inside the box, at half its height: x 272, y 116 for chkBatch.
    // A background that ended with the text would not reach it.
    const auto place = Control(option).geometry();
    EXPECT_EQ(drawn.pixelColor(place.right(), place.center().y()), menu) << option;
  }
  EXPECT_EQ(Control("shpProgress").width(), 1);
  EXPECT_EQ(Control("Label2").geometry(), QRect(8, 146, 433, 12));
  EXPECT_EQ(main.lngSize, 1);
  EXPECT_EQ(main.strTarget, Path_Rules::Host().defaultTarget);
  EXPECT_EQ(Focused(), "cmdBrowse");
  EXPECT_FALSE(main.windowIcon().isNull());
}

TEST_F(MainWindow, TabVisitsTheControlsInTheDesignedOrder) {
  auto& main = OpenSplit();
  const std::vector<QString> order = {
      u"cmdBrowse"_s, u"cmdTarget"_s, u"cboSize"_s,   u"chkDelOrigin"_s, u"cmdAction"_s,
      u"cmdBack"_s,   u"txtTarget"_s, u"txtCustom"_s, u"lblBrowse"_s,    u"chkBatch"_s};
  // Labels and the size box's own edit field are in the chain too, but take no focus by Tab.
  std::vector<QString> chain;
  // The focus chain is a ring that holds disabled controls too, so it can be read on a fresh
  // window, where pressing Tab would skip the eight named above that are disabled.
  auto* control = main.findChild<QWidget*>(u"cmdBrowse"_s);
  do {
    // Controls not named in the list are passed over: a named one that is missing or out of turn
    // fails the test, an extra one does not.
    if (std::ranges::find(order, control->objectName()) != order.end())
      chain.push_back(control->objectName());
    control = control->nextInFocusChain();
  } while (control->objectName() != u"cmdBrowse"_s);
  EXPECT_EQ(chain, order);
}

TEST_F(MainWindow, MergeWarnsEveryTimeThenShowsTheShorterMergeLayout) {
  const ShownBox warning{
      "Warning! The existing same file name of the 'Merged' file will be automatically replaced!",
      "Warning!", Icon::Warning, Buttons::Ok, Answer::Ok};
  Start();
  for (int time = 1; time <= 2; ++time) {  // the second time from the start window "< Back" shows
    Loaded<frmSplitter>();
    Click("cmdMerge");
    Settle();
    // The boxes pile up over both passes, so the first expects one warning and the second two
    // equal ones. A warning shown just the first time would fail in the second pass.
    EXPECT_EQ(Boxes(), std::vector<ShownBox>(std::size_t(time), warning));
    auto& main = Loaded<frmMain>();
    EXPECT_EQ(main.windowTitle().toStdString(), "MERGE those 'SPLITTED' file");
    EXPECT_EQ(Text("cmdAction"), "Merge");
    EXPECT_EQ(main.cmdlgBrowse.Filter, "Partition File (*.kVx)|*.kVx");
    // At 15 twips to the pixel, 550 is 36.67 pixels, rounded to 37, which leaves 121 of the 158.
    EXPECT_EQ(main.size(), QSize(447, 158 - 37)) << "550 twips shorter";
    // With the size row hidden, the lower controls move up: the two buttons from 116 to 76, and
    // Label2 from 146 to 106, where its 12 pixels end at 118, inside the 121. lblMsg keeps its 64.
    const std::pair<const char*, int> tops[] = {{"chkDelOrigin", 76}, {"cmdAction", 76},
                                                {"cmdBack", 76},      {"Label2", 106},
                                                {"shpProgress", 108}, {"lblMsg", 64}};
    for (const auto& [name, top] : tops) EXPECT_EQ(Control(name).y(), top) << name;
    for (const char* name :
         {"chkBatch", "cboSize", "Label1", "lblInfo", "lblPieces", "Line1", "Line2", "txtCustom"})
      EXPECT_FALSE(Control(name).isVisible()) << name;
    EXPECT_FALSE(Enabled("txtTarget"));
    Click("cmdBack");
    Settle();
  }
}

TEST_F(MainWindow, BackAfterMergeThenSplitGivesTheWholeSplitLayoutAgain) {
  const auto merged = OpenMerge().pos();
  Click("cmdBack");
  Settle();
  Loaded<frmSplitter>();
  Click("cmdSplit");
  Settle();
  auto& main = Loaded<frmMain>();
  EXPECT_EQ(main.windowTitle().toStdString(), "SPLIT a 'LARGE' file");
  EXPECT_EQ(main.cmdlgBrowse.Filter, "All Files (*.*)| *.*");
  EXPECT_EQ(main.size(), QSize(447, 158));
  // Centring at the merge height of 121 instead of 158 would put the top about 18 pixels lower,
  // and the two corners would differ.
  EXPECT_EQ(main.pos(), merged) << "the merge window kept the corner of the centred window";
  // Merging moves or hides several of these controls, so place and visibility are checked again;
  // fonts and enabled states are left to the opening test.
  for (const auto& control : kDesign) {
    ExpectPlaced(Control(control.name), control);
    EXPECT_TRUE(Control(control.name).isVisible()) << control.name;
  }
  EXPECT_EQ(Text("cmdAction"), "Split");
}

TEST_F(MainWindow, EscEndsTheProgramFromAnyControlAndNeverReachesATextBox) {
  const auto source = MakeSource("movie.avi", 800000);
  for (const char* control : {"cmdBrowse", "txtTarget", "txtCustom"}) {
    ui.ends = 0;
    OpenSplit();
    ChooseSource(source);
    // txtTarget and txtCustom are disabled in a fresh window, and a disabled control cannot take
    // the focus, so a source and the Custom size are chosen first.
    ChooseSize("Custom");
    Control(control).setFocus();
    const auto before = Text(control);
    PressKey(Qt::Key_Escape);
    EXPECT_EQ(ui.ends, 1) << control;
    EXPECT_EQ(Text(control), before) << control;
    // Esc adds to the count but leaves the window loaded, so closing it here brings the second
    // end.
    Loaded<frmMain>().close();
    EXPECT_EQ(ui.ends, 2) << "closing the window ends it too";
    Settle();
  }
}

TEST_F(MainWindow, TickingAnOptionShowsItsNoticeAndUntickingShowsNothing) {
  struct Case {
    const char* box;
    ShownBox notice;
  };
  // The second notice has a question icon but offers OK alone, so no answer to it can take the
  // tick back.
  const Case cases[] = {
      {"chkBatch",
       {"A batch generated file will be created, you can use it to 'MERGE' back those "
        "'SPLITTED' file",
        "Batch Merging information", Icon::Information, Buttons::Ok, Answer::Ok}},
      {"chkDelOrigin",
       {"This will delete the origin source file, are you sure? (NOT recommanded)",
        "Delete original source file?", Icon::Question, Buttons::Ok, Answer::Ok}},
  };
  const auto source = MakeSource("movie.avi", 800000);
  OpenSplit();
  ChooseSource(source);
  // Both boxes are disabled in a fresh window and would ignore a click, so the source and the size
  // are chosen first.
  ChooseSize("720");
  for (const auto& c : cases) {
    ui.boxes.shown.clear();
    Click(c.box);
    EXPECT_EQ(Boxes(), std::vector<ShownBox>{c.notice});
    EXPECT_TRUE(Control<QCheckBox>(c.box).isChecked()) << "stays ticked";
    Click(c.box);
    // The one entry is still that of the tick, as the list is not cleared between the two clicks.
    EXPECT_EQ(Boxes().size(), 1U) << "unticking shows nothing";
    EXPECT_FALSE(Control<QCheckBox>(c.box).isChecked());
  }
}

}  // namespace
}  // namespace tovik::test
