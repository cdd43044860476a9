// From the desktop: the program opened with a file does what the start window's "Split" or
// "Merge" and then the source button's dialog do with that file.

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

}  // namespace
}  // namespace tovik::test
