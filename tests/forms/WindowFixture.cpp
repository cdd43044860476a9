/*
 * Sends mouse, key and drop events to the program's windows and reads back what their controls
 * show. Start puts a start window on screen, OpenSplit and OpenMerge click on from it to the main
 * window, and later calls look controls up by object name in the active window. Answers to dialogs
 * are queued in `ui` before the click that asks for them, and Settle follows so that the input has
 * taken effect before a check.
 */
#include "WindowFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include "ProgressBar.h"
#include "ScriptedBoxes.h"

namespace tovik::test {

void ExpectFont(const QWidget& control, const DesignedFont& font) {
  const auto name = control.objectName().toStdString();
  if (font.family == nullptr) {
    EXPECT_EQ(control.font(), control.window()->font()) << name;
    return;
  }
  EXPECT_EQ(control.font().family().toStdString(), font.family) << name;
  EXPECT_EQ(control.font().pointSizeF(), font.points) << name;
  EXPECT_EQ(control.font().bold(), font.bold) << name;
}

// The windows were built on `services`, and the fixture's members are destroyed after this body,
// so the windows have to go here.
WindowTest::~WindowTest() {
  Settle();
  // Deleting a window deletes the popups it owns, which are top-level widgets too.
  std::vector<QPointer<QWidget>> windows;
  // Gathered first, because deleting changes the list of top-level widgets. A QPointer turns null
  // when its widget dies, so one that went with an earlier window is deleted as null, which does
  // nothing.
  for (auto* widget : QApplication::topLevelWidgets())
    if (widget->parent() == nullptr) windows.emplace_back(widget);
  for (const auto& window : windows) delete window.data();
}

frmSplitter& WindowTest::Start() {
  (new frmSplitter(services))->show();
  return Loaded<frmSplitter>();
}

frmMain& WindowTest::OpenSplit() {
  Start();
  Click("cmdSplit");
  Settle();
  return Loaded<frmMain>();
}

frmMain& WindowTest::OpenMerge() {
  Start();
  Click("cmdMerge");
  Settle();
  ui.boxes.shown.clear();  // the merge warning, tested on its own
  return Loaded<frmMain>();
}

// Tries one widget type after another and throws for the rest, so a control without text fails the
// test instead of reading as empty.
std::string WindowTest::Text(const char* name) {
  auto& control = Control(name);
  if (auto* box = qobject_cast<QLineEdit*>(&control)) return box->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(&control)) return combo->currentText().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text().toStdString();
  throw std::logic_error(std::string("no text in ") + name);
}

std::string WindowTest::Focused() const {
  const auto* focused = QApplication::focusWidget();
  return focused == nullptr ? "(none)" : focused->objectName().toStdString();
}

void WindowTest::Click(const char* name) { QTest::mouseClick(&Control(name), Qt::LeftButton); }

void WindowTest::Type(const std::string& keys) {
  for (const char key : keys) {
    // Looked up anew for each key, since the key before may have moved the focus.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "no control has the focus";
    switch (key) {
      case '\b': QTest::keyClick(focused, Qt::Key_Backspace); break;
      case '\x7f': QTest::keyClick(focused, Qt::Key_Delete); break;
      case '<': QTest::keyClick(focused, Qt::Key_Home); break;
      case '>': QTest::keyClick(focused, Qt::Key_End); break;
      case '\x16':  // with the text the desktop platforms give it
        QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_V, QString(QChar(0x16)),
                            Qt::ControlModifier);
        break;
      default: QTest::keyClick(focused, key);
    }
    Settle();
  }
}

void WindowTest::PressKey(Qt::Key key) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr) << "no control has the focus";
  QTest::keyClick(focused, key);
  Settle();
}

// Both events go straight to the window's QWindow, at the control's centre in window coordinates.
// sendEvent returns once they are handled, so `data` may live on the stack and the answer is known
// at once.
bool WindowTest::Drop(const char* onto, const QList<QUrl>& urls) {
  auto& control = Control(onto);
  auto* window = control.window();
  const auto place = control.mapTo(window, control.rect().center());
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(place, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &enter);
  // Dropped even where the window refused the drag: it must refuse the drop as well.
  QDropEvent drop(place, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &drop);
  EXPECT_EQ(drop.isAccepted(), enter.isAccepted()) << "dropped on " << onto;
  return drop.isAccepted();
}

std::string WindowTest::MakeSource(const std::string& name, std::size_t length) {
  auto path = folder / name;
  TempFolder::Write(path, RandomBytes(length));
  return path;
}

// The split works on the fixture's files but has boxes and a progress bar of its own, so nothing
// of it shows up in Boxes().
Split_Outcome WindowTest::Split_Unseen(const Split_Request& request) {
  struct Unwatched : ProgressBar {
    float Width() const override { return width; }
    void SetWidth(float value) override { width = value; }
    float width = 1;
  } bar;
  ScriptedBoxes unseen;
  return Operations(files, unseen, bar, Path_Rules::Host()).Split(request);
}

void WindowTest::ChooseSource(const std::string& path) {
  ui.openAnswers.emplace_back(path);
  Click("cmdBrowse");
  Settle();
}

void WindowTest::ChooseTarget(const std::string& target) {
  ui.folderAnswers.push_back(target);
  Click("cmdTarget");
  Settle();
}

}  // namespace tovik::test
