// Esc or the close button while an operation runs: the operation stops at its next chunk and
// removes what it wrote, every other file stays as it was, no box follows and the program ends.
// Until the operation ends the window takes no other input.

#include <QCloseEvent>
#include <QKeyEvent>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "WindowFixture.h"

namespace tovik::test {
namespace {

constexpr int kPieces = 739;
constexpr std::int32_t kPieceSize = 1024;
// The chunk (here a piece) during which the user asks to stop.
constexpr int kAskedAt = 300;

// What the temporary folder holds: every folder, and every file by its path with its length and
// a digest of its bytes, short enough to read in a failure.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    auto& seen = contents[Utf8Of(entry.path())];
    if (!entry.is_regular_file()) continue;
    const auto bytes = TempFolder::Read(Utf8Of(entry.path()));
    seen = std::to_string(bytes.size()) + " bytes, digest " +
           std::to_string(std::hash<std::string_view>{}({bytes.data(), bytes.size()}));
  }
  return contents;
}

// The user's request, as the window system hands it on: waiting until the program lets events
// run.
void PressEsc(QWidget& window) {
  QWidget* focused = QApplication::focusWidget();
  QCoreApplication::postEvent(focused != nullptr ? focused : &window,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

void PressCloseButton(QWidget& window) {
  QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
}

class Stop : public WindowTest {
 protected:
  // A slow machine: events run at every chunk.
  Stop() { ui.tick = std::chrono::seconds(1); }

  // A split of a source of 739 pieces into a folder of their own. The size is chosen as a user
  // chooses it, then made small: the window refuses pieces below 713 KB, and 739 of them would be
  // half a gigabyte.
  void PrepareSplit() {
    auto& main = SplitIntoPieces(MakeSource("movie.avi", std::size_t{kPieces} * kPieceSize));
    ChooseSize("720");
    main.lngSize = kPieceSize;
  }
  // The main window splitting `source` into the folder "pieces", its size to be chosen.
  frmMain& SplitIntoPieces(const std::string& source) {
    std::filesystem::create_directory(folder / "pieces");
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder / "pieces");
    return main;
  }
  // A merge of a set of 739 pieces over an older merged file; the last piece is short, as a
  // split leaves it, so that the set is not taken for one that lost pieces.
  void PrepareMerge() {
    for (int number = 1; number <= kPieces; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "movie.avi%03d.kVx", number);
      TempFolder::Write(folder / name,
                        RandomBytes(kPieceSize - (number == kPieces ? 1 : 0), unsigned(number)));
    }
    TempFolder::Write(folder / "movie.avi", RandomBytes(5000, 1000));
    OpenMerge();
    ChooseSource(folder / "movie.avi002.kVx");
  }
  // Runs `during` just before the chunk `chunk` of the operation is copied.
  void During(int chunk, std::function<void()> during) {
    files.Before(FailingFiles::Op::Write, files.Calls(FailingFiles::Op::Write) + chunk,
                 std::move(during));
  }
  // Between the cases of a table: the window closed and the folder empty again.
  void StartNextCase() {
    Loaded<frmMain>().close();
    ui.ends = 0;
    ui.boxes.shown.clear();
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directory(folder.Path());
  }
};

TEST_F(Stop, EscOrTheCloseButtonStopsTheOperationRemovesWhatItWroteAndEndsTheProgram) {
  struct Case {
    const char* name;
    bool split;
    void (*ask)(QWidget& window);
  };
  const Case cases[] = {
      {"Esc during a split", true, PressEsc},
      {"the close button during a split", true, PressCloseButton},
      {"Esc during a merge", false, PressEsc},
      {"the close button during a merge", false, PressCloseButton},
  };
  for (const auto& c : cases) {
    if (c.split)
      PrepareSplit();
    else
      PrepareMerge();
    auto& main = Loaded<frmMain>();
    ui.boxes.shown.clear();
    const auto before = Contents(folder.Path());
    const int writes = files.Calls(FailingFiles::Op::Write);
    During(kAskedAt, [&] { c.ask(main); });
    Click("cmdAction");
    Settle();
    EXPECT_EQ(files.Calls(FailingFiles::Op::Write) - writes, kAskedAt)
        << c.name << ": stopped once that chunk was copied";
    EXPECT_EQ(Contents(folder.Path()), before) << c.name << ": nothing of it is left";
    EXPECT_EQ(Boxes(), std::vector<ShownBox>{}) << c.name << ": no box after the stop";
    EXPECT_EQ(ui.ends, 1) << c.name;
    EXPECT_TRUE(main.isVisible()) << c.name << ": the window stayed until the program ended";
    StartNextCase();
  }
}

// A key typed into the custom size, Enter, which would press the action button again, and a file
// dropped on the window reach nothing while the split runs: it runs once, to its end.
TEST_F(Stop, WhileAnOperationRunsNoOtherInputReachesTheWindow) {
  const auto other = MakeSource("other.avi", 1000000);
  SplitIntoPieces(MakeSource("movie.avi", 2000000));
  ChooseSize("Custom");
  Type("713");
  bool dropped = true;
  During(2, [&] {
    auto& custom = Control("txtCustom");
    QCoreApplication::postEvent(
        &custom, new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5")));
    QCoreApplication::postEvent(&custom,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    dropped = Drop("txtTarget", {FileUrl(other)});
  });
  Click("cmdAction");
  Settle();
  EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"File Splitting completed successfully!",
                                             "Splitting complete successfully!", Icon::Information,
                                             Buttons::Ok, Answer::Ok}}));
  EXPECT_FALSE(dropped);
  EXPECT_EQ(SortedNames(folder / "pieces"),
            (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx"}));
  EXPECT_EQ(std::filesystem::file_size(folder / "pieces/movie.avi001.kVx"), 713U * 1024);
  EXPECT_EQ(Text("lblBrowse"), "click the right button to select a source file");
  EXPECT_EQ(ui.ends, 0);
}

}  // namespace
}  // namespace tovik::test
