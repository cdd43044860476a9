#pragma once
// Window tests drive the real windows offscreen, as a user would: clicks and keys go to the
// widgets, the dialogs and boxes are answered by the scripted UI services, and the checks read
// what the user would see. Files are real, in a fresh temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "FailingFiles.h"
#include "Files.h"
#include "Operations.h"
#include "Path_Rules.h"
#include "ScriptedWindowUi.h"
#include "TempFolder.h"
#include "WidgetDriving.h"
#include "frmMain.h"
#include "frmSplitter.h"

namespace tovik::test {

// A designed font; a null family stands for the window's default font.
struct DesignedFont {
  const char* family = nullptr;
  qreal points = 0;
  bool bold = false;
};

// Checks that `control` has the designed font.
void ExpectFont(const QWidget& control, const DesignedFont& font);

class WindowTest : public ::testing::Test {
 protected:
  explicit WindowTest(const Path_Rules& rules = Path_Rules::Host())
      : services{ui, ui, files, rules} {}
  ~WindowTest() override;

  // Starts the program: the start window, shown and active.
  frmSplitter& Start();
  // The one window loaded now (the other is unloaded), shown and active.
  template <class W>
  W& Loaded();
  // The main window in split or merge mode, opened from a fresh start window.
  frmMain& OpenSplit();
  frmMain& OpenMerge();

  // A control of the loaded window, by its name.
  template <class C = QWidget>
  C& Control(const char* name);
  // Texts as UTF-8, so that checks compare them with the literals and print them readably.
  std::string Text(const char* name);
  bool Enabled(const char* name) { return Control(name).isEnabled(); }
  std::string Focused() const;

  void Click(const char* name);
  // Sends keys to the focused control; "\b" is Backspace, "\x7f" Delete, "<" Home, ">" End,
  // "\x16" Ctrl+V.
  void Type(const std::string& keys);
  void PressKey(Qt::Key key);
  // Chooses a list entry of the size box with the mouse.
  void ChooseSize(const char* entry) { ChooseEntry(Control<QComboBox>("cboSize"), entry); }

  // Drags `urls` from another program over the control `onto` of the loaded window and drops them
  // there, as the window system hands a drop on; whether the window took them.
  bool Drop(const char* onto, const QList<QUrl>& urls);
  static QUrl FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
  }

  // A source of `length` random bytes in the temporary folder.
  std::string MakeSource(const std::string& name, std::size_t length);
  // A split made out of the window's sight, as kvx makes one: a set for the window to find.
  Split_Outcome Split_Unseen(const Split_Request& request);
  // Picks `path` with the file dialog behind "...".
  void ChooseSource(const std::string& path);
  void ChooseTarget(const std::string& folder);

  const std::vector<ShownBox>& Boxes() const { return ui.boxes.shown; }

  ScriptedWindowUi ui;
  TempFolder folder;
  std::unique_ptr<Files> systemFiles = MakeSystemFiles();
  // The system's files, failing where a test asks them to.
  FailingFiles files{*systemFiles};
  Services services;
};

template <class W>
W& WindowTest::Loaded() {
  std::vector<W*> shown;
  int loaded = 0;
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || qobject_cast<Window*>(widget) == nullptr) continue;
    ++loaded;
    if (auto* window = qobject_cast<W*>(widget)) shown.push_back(window);
  }
  EXPECT_EQ(loaded, 1) << "windows loaded";
  if (shown.empty()) throw std::logic_error("the window looked for is not loaded");
  auto& window = *shown.front();
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  return window;
}

template <class C>
C& WindowTest::Control(const char* name) {
  QWidget* window = QApplication::activeWindow();
  if (window == nullptr) throw std::logic_error("no window is active");
  return ControlOf<C>(*window, name);
}

}  // namespace tovik::test
