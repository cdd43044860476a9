#include "QtUiServices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "RunTimeError.h"

using namespace Qt::StringLiterals;

namespace tovik {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Qt reads a filter's patterns from the last parenthesised group of its text, so a description
// that already names its patterns has that group replaced by the translated ones.
QString NameFilter(QString description, const QString& patterns) {
  description = description.trimmed();
  if (description.endsWith(u')')) {
    const auto open = description.lastIndexOf(u'(');
    if (open >= 0) description = description.left(open).trimmed();
  }
  QStringList translated;
  for (const auto& pattern : patterns.split(u';', Qt::SkipEmptyParts))
    translated << (pattern.trimmed() == u"*.*" ? u"*"_s : pattern.trimmed());
  return description + u" ("_s + translated.join(u' ') + u')';
}

// Dialogs are modal to the window the user is working in.
QWidget* Owner() { return QApplication::activeWindow(); }

}  // namespace

QString QtNameFilters(std::string_view filter) {
  const auto parts =
      QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << NameFilter(parts[i], parts[i + 1]);
  return filters.join(u";;");
}

Answer QtUiServices::MsgBox(const std::string& text, const std::string& title, Icon icon,
                            Buttons buttons) {
  QMessageBox box(QtIcon(icon), Q(title), Q(text),
                  buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  Owner());
  const auto pressed = box.exec();
  if (buttons == Buttons::Ok) return Answer::Ok;
  return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

// Qt's dialogs answer with "/" on every host; on Windows the paths are read with "\", as the
// typed-target test and the joins there expect.
void QtUiServices::ShowOpen(FileDialog& dialog) {
  const auto chosen = QFileDialog::getOpenFileName(
      Owner(), Q(dialog.DialogTitle), Q(dialog.FileName), QtNameFilters(dialog.Filter));
  if (!chosen.isEmpty()) dialog.FileName = QDir::toNativeSeparators(chosen).toStdString();
}

std::string QtUiServices::BrowseForFolder(const std::string& title) {
  const auto chosen =
      QFileDialog::getExistingDirectory(Owner(), Q(title), QString(), QFileDialog::ShowDirsOnly);
  return QDir::toNativeSeparators(chosen).toStdString();
}

void QtUiServices::SelectAll() {
  // A zero timer fires once the running handler has returned to the event loop; the control is
  // the one focused then, not now.
  QTimer::singleShot(0, qApp, [] {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) return;
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier);
    QApplication::sendEvent(focused, &home);
    QApplication::sendEvent(focused, &end);
  });
}

void QtUiServices::Beep() { QApplication::beep(); }

void QtUiServices::DoEvents() { QCoreApplication::processEvents(); }

void QtUiServices::End() {
  // No window may handle another event: hide them all, then leave the event loop.
  for (auto* window : QApplication::topLevelWidgets()) window->hide();
  QCoreApplication::exit(0);
}

void QtUiServices::SetFocus(QWidget& control) {
  if (!control.isVisible() || !control.isEnabled())
    throw RunTimeError(failure::kInvalidCall, control.objectName().toStdString());
  control.setFocus(Qt::OtherFocusReason);
}

}  // namespace tovik
