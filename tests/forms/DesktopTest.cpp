// From the desktop: the program opened with a file, and a file dropped on either window. Each
// does what the start window's "Split" or "Merge" and then the source button's dialog do with
// that file; what the source button could not choose is refused without a change.

#include <filesystem>
#include <functional>
#include <ostream>

#include "WindowFixture.h"

namespace tovik::test {
namespace {

// What a user sees of the main window, and the boxes shown so far.
struct Seen {
  std::string title;
  std::vector<std::string> texts;
  std::vector<bool> enabled;
  std::string focus;
  std::vector<ShownBox> boxes;

  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << '"' << seen.title << '"';
  for (const auto& text : seen.texts) *out << " \"" << text << '"';
  *out << ", enabled:";
  for (const bool enabled : seen.enabled) *out << ' ' << enabled;
  *out << ", focus on " << seen.focus;
  for (const auto& box : seen.boxes) *out << ", box " << box;
}

// A file a user opens: made in the temporary folder, or not there at all.
struct FileCase {
  const char* name;
  const char* file;
  std::size_t length;  // 0: not there
  bool merge;
  const char* firstBox;  // how the first box shown begins; "" for none
};

const char* const kWarning =
    "Warning! The existing same file name of the 'Merged' file will be automatically replaced!";

const FileCase kFiles[] = {
    {"a piece", "movie.avi002.kVx", 1000, true, kWarning},
    {"a piece in capitals", "movie.avi002.KVX", 1000, true, kWarning},
    {"a piece in small letters", "movie.avi002.kvx", 1000, true, kWarning},
    {"a file large enough to split", "movie.avi", 730110, false, ""},
    {"letters for a piece's number", "movie.aviabc.kVx", 730110, false, ""},
    {"a file too small to split", "small.txt", 730109, false, "File is too small to 'SPLIT'!"},
    {"a file that is not there", "gone.avi", 0, false, "Error occur at: "},
    {"a piece that is not there", "gone.avi001.kVx", 0, false, "Error occur at: "},
};

class Desktop : public WindowTest {
 protected:
  std::string Make(const FileCase& c) {
    if (c.length == 0) return folder / c.file;
    return MakeSource(c.file, c.length);
  }
  // The main window as the user sees it, active.
  Seen Shown() {
    auto& main = Loaded<frmMain>();
    Seen seen{main.windowTitle().toStdString(), {}, {}, Focused(), Boxes()};
    for (const char* name : {"lblBrowse", "txtTarget", "cboSize", "lblPieces", "cmdAction"})
      seen.texts.push_back(Text(name));
    for (const char* name :
         {"cmdBrowse", "txtTarget", "cmdTarget", "cboSize", "chkDelOrigin", "cmdAction", "cmdBack"})
      seen.enabled.push_back(Enabled(name));
    return seen;
  }
  // The program started by the file manager with `path`; the start window is never shown.
  void OpenWith(const std::string& path) {
    (new frmSplitter(services))->Open_File(path);
    Settle();
  }
  // The main window closed, nothing shown nor opened yet.
  void Close() {
    Loaded<frmMain>().close();
    Settle();
    ui.boxes.shown.clear();
    ui.dialogs.clear();
  }
  // The main window in the mode asked for, from the start window.
  void OpenMode(bool merge) {
    Start();
    Click(merge ? "cmdMerge" : "cmdSplit");
    Settle();
    Loaded<frmMain>();
  }
  // The main window in that mode with another source chosen before, nothing shown yet.
  void OpenWithEarlierSource(bool merge) {
    OpenMode(merge);
    ChooseSource(MakeSource(merge ? "earlier.mkv001.kVx" : "earlier.mkv", 800000));
    ui.boxes.shown.clear();
  }
  // Checks that `one` and `other`, each from the start of the program, leave the main window
  // alike, with the same boxes shown; the folder is emptied after.
  void ExpectAlike(const char* name, const std::function<void()>& one,
                   const std::function<void()>& other) {
    one();
    const auto seen = Shown();
    Close();
    other();
    EXPECT_EQ(seen, Shown()) << name;
    Close();
    std::filesystem::remove_all(folder.Path());
    std::filesystem::create_directory(folder.Path());
  }
  void ExpectFirstBox(const FileCase& c) {
    if (*c.firstBox == '\0') {
      EXPECT_TRUE(Boxes().empty()) << c.name;
      return;
    }
    ASSERT_FALSE(Boxes().empty()) << c.name;
    EXPECT_TRUE(Boxes().front().text.starts_with(c.firstBox)) << c.name << ": " << Boxes().front();
  }
};

TEST_F(Desktop, OpeningTheProgramWithAFileChoosesItAsTheStartWindowAndTheSourceButtonWould) {
  for (const auto& c : kFiles) {
    const auto path = Make(c);
    const auto opened = [&] {
      OpenWith(path);
      EXPECT_EQ(Text("cmdAction"), c.merge ? "Merge" : "Split") << c.name;
      ExpectFirstBox(c);
      EXPECT_TRUE(ui.dialogs.empty()) << c.name << ": no dialog";
    };
    ExpectAlike(c.name, opened, [&] {
      OpenMode(c.merge);
      ChooseSource(path);
    });
  }
}

// Opened from the desktop, the window goes on as ever: Merge joins the set of the piece, Split
// cuts the file.
TEST_F(Desktop, AWindowOpenedWithAFileSplitsOrMergesIt) {
  const auto bytes = RandomBytes(2000000, 5);
  TempFolder::Write(folder / "movie.avi", bytes);
  std::filesystem::create_directory(folder / "pieces");
  OpenWith(folder / "movie.avi");
  ChooseTarget(folder / "pieces");
  ChooseSize("720");
  Click("cmdAction");
  Settle();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "File Splitting completed successfully!");
  Close();

  std::filesystem::remove(folder / "movie.avi");
  OpenWith(folder / "pieces/movie.avi003.kVx");
  ASSERT_EQ(Text("cmdAction"), "Merge");
  Click("cmdAction");
  Settle();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().text, "File Merging completed successfully!");
  EXPECT_EQ(TempFolder::Read(folder / "pieces/movie.avi"), bytes);
}

TEST_F(Desktop, AFileDroppedOnTheStartWindowOpensAsTheProgramOpenedWithItWould) {
  for (const auto& c : kFiles) {
    if (c.length == 0) continue;  // a file manager drags what is there
    const auto path = Make(c);
    const auto dropped = [&] {
      Start();
      EXPECT_TRUE(Drop("cmdSplit", {FileUrl(path)})) << c.name;
      Settle();
    };
    ExpectAlike(c.name, dropped, [&] { OpenWith(path); });
  }
}

TEST_F(Desktop, AFileDroppedOnTheMainWindowIsTheChoiceOfItsSourceButton) {
  struct Case {
    const char* name;
    bool merge;
    const char* file;
    const char* onto;  // the control under the pointer
  };
  const Case cases[] = {
      {"a file, on the source", false, "other.avi", "lblBrowse"},
      {"a piece, split, on the target box", false, "movie.avi002.kVx", "txtTarget"},
      {"a piece, merged, on the target box", true, "movie.avi002.kVx", "txtTarget"},
      {"a piece, merged, on the action button", true, "movie.avi002.KVX", "cmdAction"},
  };
  for (const auto& c : cases) {
    const auto path = MakeSource(c.file, 800000);
    const auto dropped = [&] {
      OpenWithEarlierSource(c.merge);
      EXPECT_TRUE(Drop(c.onto, {FileUrl(path)})) << c.name;
      Settle();
      EXPECT_EQ(Text("lblBrowse"), path) << c.name;
    };
    ExpectAlike(c.name, dropped, [&] {
      OpenWithEarlierSource(c.merge);
      ChooseSource(path);
    });
  }
}

// Several files, a folder, what is no local file, and in merge mode what is no piece, are
// refused by either window as they come over it: nothing changes and no box is shown.
TEST_F(Desktop, EachWindowRefusesWhatItsSourceButtonCouldNotChoose) {
  struct Case {
    const char* name;
    bool start;  // the start window; else the main window
    bool merge;
    std::function<QList<QUrl>()> urls;
  };
  const auto piece = [this](const char* name) { return FileUrl(MakeSource(name, 800000)); };
  const Case cases[] = {
      {"two files on the start window", true, false,
       [&] {
         return QList<QUrl>{piece("a.avi"), piece("b.avi")};
       }},
      {"a folder on the start window", true, false, [&] { return QList{FileUrl(folder.Path())}; }},
      {"a web address on the start window", true, false,
       [] { return QList{QUrl(QStringLiteral("https://www.example.org/movie.avi002.kVx"))}; }},
      {"no file on the start window", true, false, [] { return QList<QUrl>{}; }},
      {"two pieces, merged", false, true,
       [&] {
         return QList<QUrl>{piece("a.avi001.kVx"), piece("a.avi002.kVx")};
       }},
      {"a file that is no piece, merged", false, true, [&] { return QList{piece("movie.avi")}; }},
      {"a piece that is not there, merged", false, true,
       [&] { return QList{FileUrl(folder / "gone.avi002.kVx")}; }},
      {"a folder, split", false, false, [&] { return QList{FileUrl(folder.Path())}; }},
      {"a web address, split", false, false,
       [] { return QList{QUrl(QStringLiteral("https://www.example.org/movie.avi"))}; }},
  };
  for (const auto& c : cases) {
    const auto urls = c.urls();
    if (c.start) {
      Start();
      EXPECT_FALSE(Drop("cmdMerge", urls)) << c.name;
      Settle();
      Loaded<frmSplitter>();
      EXPECT_TRUE(Boxes().empty()) << c.name;
      Loaded<frmSplitter>().close();
      Settle();
    } else {
      OpenWithEarlierSource(c.merge);
      const auto before = Shown();
      EXPECT_FALSE(Drop("txtTarget", urls)) << c.name;
      Settle();
      EXPECT_EQ(Shown(), before) << c.name;
      Close();
    }
  }
}

}  // namespace
}  // namespace tovik::test
