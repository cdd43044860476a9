#pragma once
// Driving real widgets as a user would, shared by the window tests and the screenshot tool:
// finding a control by its name, choosing a list entry with the mouse, and letting the queued
// events run. A failure to drive throws std::runtime_error, which a test reports as its failure.

#include <QWidget>
#include <stdexcept>
#include <string>

class QComboBox;

namespace tovik::test {

// The control of `window` named `name`.
template <class C = QWidget>
C& ControlOf(QWidget& window, const char* name) {
  auto* control = window.findChild<C*>(QString::fromUtf8(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *control;
}

// Opens the list of `box`, clicks the row showing `entry` and waits until the list has closed.
void ChooseEntry(QComboBox& box, const char* entry);

// Runs the posted events (a queued select-all among them) and the deferred deletes.
void Settle();

}  // namespace tovik::test
