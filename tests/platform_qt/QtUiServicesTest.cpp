// The Qt side of the UI services: the dialog filter, the focus rule, the queued select-all and
// the progress bar drawn on a widget, at the pace of its clock, which asks the window whether to
// stop.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "QtUiServices.h"
#include "RunTimeError.h"
#include "WidgetProgressBar.h"

using namespace Qt::StringLiterals;

namespace tovik {
namespace {

struct FilterCase {
  const char* filter;
  const char* qt;
};

TEST(QtNameFilters, TranslatesDescriptionPatternPairs) {
  const FilterCase cases[] = {
      {"All Files (*.*)| *.*", "All Files (*)"},  // every file, names without a dot too
      {"Partition File (*.kVx)|*.kVx", "Partition File (*.kVx)"},
      {"Pieces|*.kVx;*.bat", "Pieces (*.kVx *.bat)"},
      {"Pieces (*.kVx)|*.kVx|All Files (*.*)|*.*", "Pieces (*.kVx);;All Files (*)"},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter).toStdString(), c.qt) << c.filter;
}

// A window with two text boxes, shown and active, so that focus behaves as on a desktop.
class FocusTest : public ::testing::Test {
 protected:
  FocusTest() {
    first->move(0, 0);
    second->move(0, 30);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QWidget window;
  QLineEdit* first = new QLineEdit(u"first"_s, &window);
  QLineEdit* second = new QLineEdit(u"second text"_s, &window);
  QtUiServices ui;
};

TEST_F(FocusTest, GivingFocusToAHiddenOrDisabledControlIsFailureFive) {
  const std::function<void(QWidget&)> unusable[] = {[](QWidget& c) { c.hide(); },
                                                    [](QWidget& c) { c.setEnabled(false); }};
  for (const auto& make : unusable) {
    second->show();
    second->setEnabled(true);
    ui.SetFocus(*first);
    make(*second);
    try {
      ui.SetFocus(*second);
      ADD_FAILURE() << "no failure";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kInvalidCall);
    }
    EXPECT_TRUE(first->hasFocus());
  }
  second->show();
  second->setEnabled(true);
  ui.SetFocus(*second);
  EXPECT_TRUE(second->hasFocus());
}

TEST_F(FocusTest, SelectAllSelectsTheControlFocusedWhenTheHandlerHasReturned) {
  ui.SetFocus(*first);
  ui.SelectAll();
  ui.SetFocus(*second);  // the handler moves the focus after asking
  EXPECT_FALSE(second->hasSelectedText());
  EXPECT_TRUE(QTest::qWaitFor([this] { return second->selectedText() == u"second text"_s; }, 1000));
  EXPECT_FALSE(first->hasSelectedText());
}

// Leaves no window of the program active, as when a box has just closed without a window
// manager to hand the activation back: another window takes it and goes.
void LeaveNoWindowActive() {
  QWidget passing;
  passing.show();
  passing.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&passing));
  passing.hide();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
}

TEST_F(FocusTest, SelectAllGoesToTheWindowsFocusedControlWhenNoWindowIsActive) {
  ui.SetFocus(*second);
  LeaveNoWindowActive();
  ui.SelectAll();
  EXPECT_TRUE(QTest::qWaitFor([this] { return second->selectedText() == u"second text"_s; }, 1000));
  EXPECT_FALSE(first->hasSelectedText());
}

// What a box was like when it was shown: its owner, its width and its title's.
struct ShownBox {
  QWidget* owner = nullptr;
  int width = 0;
  int titleWidth = 0;
};

// Closes the next message box as soon as it is shown, noting what it was like.
void CloseNextBox(ShownBox& shown) {
  QTimer::singleShot(0, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return CloseNextBox(shown);
    shown.owner = box->parentWidget();
    shown.width = box->width();
    auto font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    shown.titleWidth = QFontMetrics(font).horizontalAdvance(box->windowTitle());
    box->done(QMessageBox::Ok);
  });
}

TEST_F(FocusTest, EveryBoxIsOwnedByTheWindowAndAsWideAsItsTitle) {
  struct Case {
    const char* when;
    bool windowActive;
  };
  const Case cases[] = {{"window active", true}, {"no window active", false}};
  for (const auto& c : cases) {
    if (c.windowActive) {
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    } else {
      LeaveNoWindowActive();
    }
    // The second box opens right after the first has closed.
    for (const char* title : {"Splitting completed", "File Splitting completed successfully!"}) {
      ShownBox shown;
      CloseNextBox(shown);
      ui.MsgBox("Done.", title, Icon::Information, Buttons::Ok);
      EXPECT_EQ(shown.owner, &window) << c.when << ": " << title;
      // Beside its bold title, a title bar holds the window's icon and up to three buttons.
      EXPECT_GE(shown.width, shown.titleWidth + 4 * 24) << c.when << ": " << title;
    }
  }
}

using Time = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// A clock read seconds apart: every change is drawn at once.
WidgetProgressBar::Clock Unhurried() {
  return [now = Time()]() mutable { return now += std::chrono::seconds(1); };
}

TEST(WidgetProgressBar, DrawsTheWidthClampedToTheFrameAndKeepsTheWidthGiven) {
  struct Case {
    float width;
    int drawn;
  };
  const Case cases[] = {{1.0F, 1}, {-7.5F, 0}, {215.4F, 215}, {430.0F, 430}, {612.0F, 430}};
  QWidget bar;
  bar.resize(1, 9);
  WidgetProgressBar progress(bar, 430, Unhurried());
  for (const auto& c : cases) {
    progress.SetWidth(c.width);
    EXPECT_EQ(bar.width(), c.drawn) << c.width;
    EXPECT_EQ(progress.Width(), c.width);
  }
}

// Below zero the engine's width says nothing more; the bytes copied of those expected do.
TEST(WidgetProgressBar, BelowZeroDrawsTheShareOfTheBytesCopied) {
  struct Step {
    const char* what;
    float width;
    std::int64_t copied;
    int drawn;
  };
  const Step steps[] = {
      {"nothing copied yet", -0.6F, 0, 0},
      {"half of the bytes", -0.6F, 1000, 215},
      {"the engine's width falls on", -1.4F, 1000, 215},
      {"all but one byte", -1.4F, 1999, 429},
      {"every byte", -2.2F, 2000, 430},
      {"the width at or above zero again", 120.0F, 2000, 120},
      {"the bar set full at the end", 430.0F, 2000, 430},
  };
  QWidget bar;
  bar.resize(1, 9);
  WidgetProgressBar progress(bar, 430, Unhurried());
  progress.Expect(2000, 1000, 2);
  for (const auto& step : steps) {
    progress.SetWidth(step.width);
    progress.BytesCopied(step.copied);
    EXPECT_EQ(bar.width(), step.drawn) << step.what;
    EXPECT_EQ(progress.Width(), step.width) << step.what;
  }
  // The next operation starts from none of its bytes.
  progress.SetWidth(-3.0F);
  progress.Expect(500, 250, 2);
  EXPECT_EQ(bar.width(), 0);
  progress.BytesCopied(250);
  EXPECT_EQ(bar.width(), 215);
}

TEST(WidgetProgressBar, AScreenReaderReadsTheWidthDrawnAsTheValueOfAProgressBar) {
  QWidget bar;
  bar.resize(1, 9);
  WidgetProgressBar progress(bar, 430, Unhurried());
  auto* accessible = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
  auto* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 430);
  for (const auto& [width, drawn] : {std::pair{1.0F, 1}, {215.4F, 215}, {612.0F, 430}}) {
    progress.SetWidth(width);
    EXPECT_EQ(value->currentValue().toInt(), drawn) << width;
  }
}

// A bar one pixel wide in a frame on the screen, where a bar drawn is painted.
struct ShownBar {
  ShownBar() : bar(new QWidget(&frame)) {
    frame.resize(440, 20);
    bar->setGeometry(5, 5, 1, 9);
    frame.show();
  }
  QWidget frame;
  QWidget* bar;  // owned by the frame
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// The engine lets no events run: what the bar draws it paints at once (and tells a screen reader
// with the same stroke), no more often than once an interval, so that a long set does not pay
// for both at every piece.
TEST(WidgetProgressBar, DrawsAChangeAtMostOnceAnIntervalAndWhatIsHeldBackWhenEventsRun) {
  struct Step {
    const char* what;
    int atMilliseconds;
    float width;
    bool eventsRun;
    int drawn;  // what is seen after the step
  };
  const Step steps[] = {
      {"the first change at once", 0, 100.0F, false, 100},
      {"a change soon after waits", 10, 150.0F, false, 100},
      {"and waits on", 25, 180.0F, false, 100},
      {"one an interval later shows the latest", 40, 200.0F, false, 200},
      {"a change held back at the end", 50, 250.0F, false, 200},
      {"is drawn once events run", 50, 250.0F, true, 250},
      {"the same pixels again draw nothing", 55, 250.4F, true, 250},
      {"a full bar at once", 60, 430.0F, false, 430},
      {"the reset soon after, once events run", 62, 1.0F, true, 1},
  };
  ShownBar shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.frame));
  auto* bar = shown.bar;
  PaintCounter counter;
  bar->installEventFilter(&counter);
  Time now;
  WidgetProgressBar progress(*bar, 430, [&now] { return now; });
  for (const auto& step : steps) {
    now = Time() + milliseconds(step.atMilliseconds);
    const int drawnBefore = bar->width();
    const int paintsBefore = counter.paints;
    progress.SetWidth(step.width);
    if (step.eventsRun) QCoreApplication::processEvents();
    EXPECT_EQ(bar->width(), step.drawn) << step.what;
    EXPECT_EQ(counter.paints, paintsBefore + (step.drawn != drawnBefore ? 1 : 0)) << step.what;
  }
}

// The engine looks after every chunk whether to stop: the bar lets the window's poll, which runs
// the events waiting, answer at most once an interval, keeps a change held back through it, and
// says stop from then on once told, on every thread, without asking again. Only the bar's own
// thread asks.
TEST(WidgetProgressBar, AsksItsPollAtMostOnceAnIntervalAndHoldsTheDrawingBackThroughIt) {
  struct Step {
    const char* what;
    int atMilliseconds;
    bool answer;  // the poll's, when it is asked
    bool asked;
    bool interrupted;
  };
  const Step steps[] = {
      {"the first look asks", 5, false, true, false},
      {"one soon after does not", 15, false, false, false},
      {"nor one within the interval", 44, false, false, false},
      {"one an interval later asks", 45, false, true, false},
      {"the user asked to stop", 90, true, true, true},
      {"which holds without asking again", 91, false, false, true},
      {"a second later too", 1090, false, false, true},
  };
  ShownBar shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.frame));
  auto* bar = shown.bar;
  Time now;
  bool answer = false;
  int polls = 0;
  WidgetProgressBar progress(
      *bar, 430, [&now] { return now; },
      [&] {
        ++polls;
        QCoreApplication::processEvents();
        return answer;
      });
  progress.SetWidth(100.0F);
  now += milliseconds(2);
  progress.SetWidth(150.0F);  // held back
  ASSERT_EQ(bar->width(), 100);
  const auto elsewhere = [&progress] {
    bool interrupted = false;
    std::thread([&] { interrupted = progress.Interrupted(); }).join();
    return interrupted;
  };
  for (const auto& step : steps) {
    now = Time() + milliseconds(step.atMilliseconds);
    answer = step.answer;
    const int pollsBefore = polls;
    EXPECT_EQ(progress.Interrupted(), step.interrupted) << step.what;
    EXPECT_EQ(polls - pollsBefore, step.asked ? 1 : 0) << step.what;
    EXPECT_EQ(elsewhere(), step.interrupted) << step.what << ", on a worker's thread";
    EXPECT_EQ(polls - pollsBefore, step.asked ? 1 : 0) << step.what << ", on a worker's thread";
    EXPECT_EQ(bar->width(), 100) << step.what << ": held back through the poll";
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->width(), 150) << "drawn once events run after the operation";

  WidgetProgressBar unpolled(*bar, 430, Unhurried());
  EXPECT_FALSE(unpolled.Interrupted()) << "a bar without a poll";
}

}  // namespace
}  // namespace tovik
