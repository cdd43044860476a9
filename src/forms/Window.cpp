#include "Window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "Files.h"
#include "ProgramIcon.h"
#include "UiServices.h"

using namespace Qt::StringLiterals;

namespace tovik {
namespace {

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

Window::Window(const Services& services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      stop_(services.ui) {
  // MS Sans Serif, the designs' face beside Arial, is missing outside Windows; Liberation Sans,
  // which comes with the program as Arial's metric twin, stands in for it instead of whatever
  // face the desktop would pick. Set before a design creates its first font; adding the same
  // substitution again changes nothing.
  QFont::insertSubstitution(u"MS Sans Serif"_s, u"Liberation Sans"_s);
}

void Window::Prepare(QPushButton& defaultButton) {
  defaultButton_ = &defaultButton;
  setFixedSize(size());
  setWindowIcon(ProgramIcon());
  if (const auto* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  installEventFilter(this);
  // A file dropped anywhere on the window is the window's: a text box would take its name as
  // text, past the rules of its keys.
  setAcceptDrops(true);
  for (auto* control : findChildren<QWidget*>()) {
    control->installEventFilter(this);
    control->setAcceptDrops(false);
  }
}

void Window::Unload() {
  unloading_ = true;
  hide();
  deleteLater();
}

bool Window::KeyPress(QWidget& /*control*/, int /*code*/) { return true; }

void Window::LostFocus(QWidget& /*control*/) {}

bool Window::Takes_File(const std::string& /*path*/) { return true; }

void Window::Hold_Input() { held_ = true; }

void Window::Release_Input() {
  held_ = false;
  if (stop_.Asked()) services_.ui.End();
}

bool Window::Poll_Stop() {
  services_.ui.DoEvents();
  return stop_.Asked();
}

Answer Stop_Request::MsgBox(const std::string& text, const std::string& title, Icon icon,
                            Buttons buttons) {
  if (asked_) return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
  return boxes_.MsgBox(text, title, icon, buttons);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  if (control == nullptr || unloading_) return false;
  if (held_) return Held(*event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // An open list (the size box's) takes Enter here, before its press, and closes: the press
      // then comes to the box that the list belongs to.
      listEnter_ = control->window() != this && IsEnter(static_cast<const QKeyEvent&>(*event));
      return false;
    case QEvent::KeyPress: return !PreviewKey(*control, static_cast<const QKeyEvent&>(*event));
    case QEvent::FocusOut: {
      // The focus going to another window or to a popup (a message box, the size list) stays
      // with the control: only moving within the window is losing it.
      const auto reason = static_cast<const QFocusEvent&>(*event).reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        LostFocus(*control);
      return false;
    }
    default: return false;
  }
}

// Input that reaches no control while an operation runs; Esc asks it to stop.
bool Window::Held(const QEvent& event) {
  if (event.type() == QEvent::KeyPress &&
      static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape)
    stop_.Ask();
  return event.isInputEvent();
}

bool Window::PreviewKey(QWidget& control, const QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) {
    services_.ui.End();
    return false;
  }
  if (IsEnter(key)) {
    // In an open list Enter only chooses the entry, as the list does; a list still open has it.
    if (std::exchange(listEnter_, false)) return control.window() != this;
    // A focused button takes Enter itself; otherwise the default button does. The press takes
    // the focus first, as a click would, so that a text box's leaving rule has run before it.
    auto* button = qobject_cast<QPushButton*>(&control);
    if (button == nullptr) button = defaultButton_;
    if (button->isEnabled() && button->isVisible()) {
      button->setFocus(Qt::OtherFocusReason);
      if (button->isEnabled()) button->click();
    }
    return false;
  }
  const int code = CharacterCode(key);
  return code == 0 || KeyPress(control, code);
}

void Window::closeEvent(QCloseEvent* event) {
  // The window stays while the operation stops and cleans up; the program ends then.
  if (held_) {
    event->ignore();
    stop_.Ask();
    return;
  }
  event->accept();
  if (!unloading_) services_.ui.End();
}

void Window::dragEnterEvent(QDragEnterEvent* event) {
  const auto file = Dropped_File(*event->mimeData());
  if (file && Takes_File(*file)) event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent* event) {
  const auto file = Dropped_File(*event->mimeData());
  if (!file || !Takes_File(*file)) return event->ignore();
  event->acceptProposedAction();
  // The program that dragged the file waits until the drop returns: the boxes that opening the
  // file may show come after it.
  QMetaObject::invokeMethod(
      this, [this, path = *file] { File_Dropped(path); }, Qt::QueuedConnection);
}

// The one file a drop carries, never while an operation runs: several files, a folder or what is
// no local file (a web address) are nothing the window takes.
std::optional<std::string> Window::Dropped_File(const QMimeData& mime) {
  const auto urls = mime.urls();
  if (held_ || urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  auto path = QDir::toNativeSeparators(urls.front().toLocalFile()).toStdString();
  if (services_.files.WhatIs(path).kind == PathEntry::Kind::Folder) return std::nullopt;
  return path;
}

int CharacterCode(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Backspace) return 8;
  // Ctrl with a letter types a control character, Ctrl+V 22, whatever text the platform gives;
  // withholding it withholds the paste, cut or undo it would do.
  if (key.modifiers().testFlag(Qt::ControlModifier) && key.key() >= Qt::Key_A &&
      key.key() <= Qt::Key_Z)
    return key.key() - Qt::Key_A + 1;
  const auto text = key.text();
  if (text.size() != 1) return 0;
  const auto code = text.at(0).unicode();
  // Delete and Tab edit the text or move the focus without typing a character.
  return code >= 0x20 && code != 0x7f ? code : 0;
}

void SetPointSize(std::initializer_list<QWidget*> controls, qreal points) {
  for (auto* control : controls) {
    auto font = control->font();
    font.setPointSizeF(points);
    control->setFont(font);
  }
}

void FitWidth(QWidget& control, int room) {
  // Half a point at a time down to a size still read at arm's length.
  constexpr qreal kStep = 0.5;
  constexpr qreal kSmallest = 6;
  auto font = control.font();
  while (control.sizeHint().width() > room && font.pointSizeF() - kStep >= kSmallest) {
    font.setPointSizeF(font.pointSizeF() - kStep);
    control.setFont(font);
  }
  control.resize(std::clamp(control.sizeHint().width(), control.width(), room), control.height());
}

}  // namespace tovik
