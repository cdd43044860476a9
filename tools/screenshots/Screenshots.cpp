// Pictures of the two windows for the README, made by the real windows: the start window as the
// program opens, and the main window after a user has pressed "Split", picked a source with
// "...", picked a target folder and chosen a diskette size. Clicks go to the widgets, and the file
// dialog, the folder picker and the message boxes are answered here, so that no window but the
// two is ever shown. Each window is saved with QWidget::grab(), without the desktop's frame.
//
//   tovik-screenshots START.png MAIN.png
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. The designs ask for Arial, which a Linux
// desktop draws with Liberation Sans (fonts-liberation2); without it the pictures would not show
// what a user sees, so the tool refuses to make them.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.h"
#include "Focus.h"
#include "Path_Rules.h"
#include "QtUiServices.h"
#include "WidgetDriving.h"
#include "frmMain.h"
#include "frmSplitter.h"

using namespace Qt::StringLiterals;

namespace {

// What the user is shown choosing: a 5,000,000-byte video cut into 1420 KB diskettes, 4 pieces.
constexpr QLatin1String kFolder("tovik-screenshots");
constexpr QLatin1String kSource("holiday.avi");
constexpr QLatin1String kTarget("pieces");
constexpr qint64 kSourceLength = 5'000'000;
constexpr const char* kSize = "1420";
constexpr const char* kPieces = "4";

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// The dialogs as a user would answer them: the source in the file dialog, the target folder in
// the folder picker, OK in a notice. Any other box, a beep or the end of the program means the
// windows did not go as planned; it is noted here and reported after the click, since an
// exception must not pass through Qt's event handling. Select-all, letting events run and the
// focus are the real services'.
class AnsweringUi : public tovik::UiServices, public tovik::Focus<QWidget> {
 public:
  tovik::Answer MsgBox(const std::string& text, const std::string& title, tovik::Icon icon,
                       tovik::Buttons buttons) override {
    if (icon != tovik::Icon::Information || buttons != tovik::Buttons::Ok)
      surprises.push_back("message box \"" + title + "\": " + text);
    return tovik::Answer::Ok;
  }
  void ShowOpen(tovik::FileDialog& dialog) override { dialog.FileName = source; }
  std::string BrowseForFolder(const std::string& /*title*/) override { return target; }
  void SelectAll() override { real_.SelectAll(); }
  void Beep() override { surprises.emplace_back("a beep"); }
  void DoEvents() override { real_.DoEvents(); }
  std::chrono::steady_clock::time_point Now() override { return real_.Now(); }
  void End() override { surprises.emplace_back("the end of the program"); }
  void SetFocus(QWidget& control) override { real_.SetFocus(control); }

  std::string source;
  std::string target;
  std::vector<std::string> surprises;

 private:
  tovik::QtUiServices real_;
};

using tovik::test::ControlOf;
using tovik::test::Settle;

// The one window of the program that is shown.
template <class W>
W& Shown() {
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<W*>(widget); window != nullptr && window->isVisible())
      return *window;
  Fail(std::string("no ") + W::staticMetaObject.className() + " shown");
}

void Click(AnsweringUi& ui, QWidget& window, const char* name) {
  auto& control = ControlOf(window, name);
  if (!control.isEnabled()) Fail(std::string(name) + " is disabled");
  QTest::mouseClick(&control, Qt::LeftButton);
  Settle();
  if (!ui.surprises.empty()) Fail(std::string(name) + " gave " + ui.surprises.front());
}

// Chooses an entry of the size list with the mouse, as the window tests do.
void ChooseSize(AnsweringUi& ui, QWidget& window, const char* entry) {
  tovik::test::ChooseEntry(ControlOf<QComboBox>(window, "cboSize"), entry);
  if (!ui.surprises.empty()) Fail(std::string(entry) + " gave " + ui.surprises.front());
}

// Arial itself where the system has it (Windows), its metric twin Liberation Sans elsewhere.
bool DrawnAsArial(const QFontInfo& info) {
  return info.family() == u"Arial"_s || info.family() == u"Liberation Sans"_s;
}

// Every control designed in Arial must be drawn in Arial or Liberation Sans; prints the fonts
// drawn.
void CheckFonts(QWidget& window) {
  std::set<QString> drawn;
  for (auto* control : window.findChildren<QWidget*>()) {
    const QFontInfo info(control->font());
    drawn.insert(info.family());
    if (control->font().family() == u"Arial"_s && !DrawnAsArial(info))
      Fail(control->objectName().toStdString() + " is drawn in " + info.family().toStdString() +
           ", not Liberation Sans: install fonts-liberation2");
  }
  std::fprintf(stderr, "%s draws in:", window.objectName().toUtf8().constData());
  for (const auto& family : drawn) std::fprintf(stderr, " \"%s\"", family.toUtf8().constData());
  std::fprintf(stderr, "\n");
}

void Save(QWidget& window, const char* path) {
  CheckFonts(window);
  const auto picture = window.grab();
  if (picture.isNull() || picture.size() != window.size()) Fail("could not grab the window");
  if (!picture.save(QString::fromLocal8Bit(path), "PNG", 0))
    Fail(std::string("cannot write ") + path);
  std::fprintf(stderr, "%s: %dx%d\n", path, picture.width(), picture.height());
}

// A source and an empty target folder at fixed places, so that the pictures do not change from
// one run to the next. Removes what it made, and only that.
class Scene {
 public:
  Scene() : folder_(QDir::temp().filePath(kFolder)) {
    if (!QDir().mkpath(folder_.path()) || !QDir(folder_).mkpath(kTarget))
      Fail("cannot make " + folder_.path().toStdString());
    QFile source(Source());
    if (!source.open(QIODevice::WriteOnly) || !source.resize(kSourceLength))
      Fail("cannot write " + Source().toStdString());
  }
  ~Scene() {
    QFile::remove(Source());
    folder_.rmdir(kTarget);
    QDir().rmdir(folder_.path());
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // As the host writes paths, so that the pictures show what its users see.
  QString Source() const { return QDir::toNativeSeparators(folder_.filePath(kSource)); }
  QString Target() const { return QDir::toNativeSeparators(folder_.filePath(kTarget)); }

 private:
  QDir folder_;
};

void Run(const char* startPicture, const char* mainPicture) {
  // As src/app/main.cpp: the services outlive the application and its windows.
  AnsweringUi ui;
  const auto files = tovik::MakeSystemFiles();
  int argc = 1;
  char name[] = "tovik-screenshots";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // Before any picture is written: a missing font would spoil both.
  if (const QFontInfo arial(QFont(u"Arial"_s)); !DrawnAsArial(arial))
    Fail("Arial is drawn in " + arial.family().toStdString() + ": install fonts-liberation2");
  const Scene scene;
  ui.source = scene.Source().toStdString();
  ui.target = scene.Target().toStdString();

  (new tovik::frmSplitter({ui, ui, *files, tovik::Path_Rules::Host()}))->show();
  Settle();
  auto& start = Shown<tovik::frmSplitter>();
  if (!QTest::qWaitForWindowExposed(&start)) Fail("the start window is not shown");
  Save(start, startPicture);

  Click(ui, start, "cmdSplit");
  auto& main = Shown<tovik::frmMain>();
  if (!QTest::qWaitForWindowExposed(&main)) Fail("the main window is not shown");
  main.activateWindow();
  if (!QTest::qWaitForWindowActive(&main)) Fail("the main window is not active");
  Click(ui, main, "cmdBrowse");
  Click(ui, main, "cmdTarget");
  ChooseSize(ui, main, kSize);
  Click(ui, main, "chkBatch");
  Settle();
  const auto pieces = ControlOf<QLabel>(main, "lblPieces").text();
  if (pieces != QLatin1String(kPieces))
    Fail("the window counts " + pieces.toStdString() + " pieces, not " + kPieces);
  if (!ControlOf(main, "cmdAction").isEnabled()) Fail("\"Split\" is not enabled");
  Save(main, mainPicture);

  for (auto* window : QApplication::topLevelWidgets())
    if (window->parent() == nullptr) window->deleteLater();
  Settle();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s START.png MAIN.png\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  try {
    Run(argv[1], argv[2]);
    return EXIT_SUCCESS;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tovik-screenshots: %s\n", failure.what());
  }
  return EXIT_FAILURE;
}
