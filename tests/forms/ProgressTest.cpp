// The progress bar as the user sees it while the pieces are written: for a set of up to 290
// pieces the widths the engine computes, and for a longer one, whose widths fall below zero after
// a few pieces, the share of the bytes done, so that the bar fills as the operation goes.

#include <QEvent>
#include <QResizeEvent>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "WindowFixture.h"

namespace tovik::test {
namespace {

// A width the bar was drawn at, and how many pieces had been copied by then.
struct Seen {
  int width;
  int pieces;
};

// Records each width the bar is drawn at while it lives.
class BarWatch : public QObject {
 public:
  BarWatch(QWidget& bar, FailingFiles& files) : bar_(bar), files_(files) {
    bar_.installEventFilter(this);
  }
  ~BarWatch() override { bar_.removeEventFilter(this); }
  BarWatch(const BarWatch&) = delete;
  BarWatch& operator=(const BarWatch&) = delete;

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // Every piece is copied in one call.
    if (event->type() == QEvent::Resize)
      seen.push_back({static_cast<QResizeEvent*>(event)->size().width(),
                      files_.Calls(FailingFiles::Op::Write)});
    return false;
  }

  std::vector<Seen> seen;

 private:
  QWidget& bar_;
  FailingFiles& files_;
};

struct BarCase {
  const char* name;
  bool split;
  int pieces;
  int pieceSize;
  // What the bar shows once `pieces` pieces are written.
  std::function<int(int pieces)> drawn;
};

void PrintTo(const BarCase& c, std::ostream* out) { *out << c.name; }

const BarCase kBars[] = {
    // The engine's widths: from 1 pixel, 0.2 more a piece (lngStep 2).
    {"split290", true, 290, 2560, [](int k) { return int(std::lround(1 + 0.2 * k)); }},
    // Below zero: the share of the 739 pieces of equal length.
    {"split739", true, 739, 1024, [](int k) { return 430 * k / 739; }},
    {"merge739", false, 739, 1024, [](int k) { return 430 * k / 739; }},
};

class Bar : public WindowTest, public ::testing::WithParamInterface<BarCase> {
 protected:
  // The window refuses pieces below 713 KB, which would make a set of 739 pieces half a
  // gigabyte: the size is chosen as a user chooses it, then the window's piece size is made
  // small, so that the same count of pieces is written from a small source.
  void Split(const BarCase& c) {
    const auto source = MakeSource("movie.avi", std::size_t(c.pieces) * std::size_t(c.pieceSize));
    auto& main = OpenSplit();
    ChooseSource(source);
    ChooseTarget(folder.Path());
    ChooseSize("720");
    main.lngSize = c.pieceSize;
  }
  void Merge(const BarCase& c) {
    for (int number = 1; number <= c.pieces; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "movie.avi%03d.kVx", number);
      TempFolder::Write(folder / name, RandomBytes(std::size_t(c.pieceSize), unsigned(number)));
    }
    OpenMerge();
    ChooseSource(folder / "movie.avi002.kVx");
  }
};

TEST_P(Bar, ShowsWhatIsDoneAsThePiecesAreWritten) {
  const auto& c = GetParam();
  if (c.split)
    Split(c);
  else
    Merge(c);
  ui.tick = std::chrono::seconds(1);  // a slow machine: every change is drawn
  // Pieces of one length with nothing beside them may have lost more: the user says to go on.
  if (!c.split) ui.boxes.answers = {Answer::Yes};
  const BarWatch watch(Control("shpProgress"), files);
  Click("cmdAction");
  Settle();

  ASSERT_EQ(Boxes().back().text, c.split ? "File Splitting completed successfully!"
                                         : "File Merging completed successfully!");
  // Drawn as the pieces were written up to the last ones, then full, then reset after the
  // completion box.
  ASSERT_GE(watch.seen.size(), 3U);
  const std::vector<Seen> during(watch.seen.begin(), watch.seen.end() - 2);
  int last = 0;
  for (const auto& seen : during) {
    EXPECT_EQ(seen.width, c.drawn(seen.pieces)) << "after " << seen.pieces << " pieces";
    EXPECT_GE(seen.width, last) << "after " << seen.pieces << " pieces";
    last = seen.width;
  }
  EXPECT_EQ(during.back().width, c.drawn(c.pieces - 1));
  EXPECT_EQ(watch.seen[watch.seen.size() - 2].width, 430);
  EXPECT_EQ(watch.seen.back().width, 1);
}

INSTANTIATE_TEST_SUITE_P(Sets, Bar, ::testing::ValuesIn(kBars),
                         [](const auto& bar) { return std::string(bar.param.name); });

}  // namespace
}  // namespace tovik::test
