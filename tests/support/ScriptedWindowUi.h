#pragma once
// The scripted UI services for window tests: boxes and dialogs scripted as in ScriptedUi, while
// select-all, letting events run and giving the focus stay real, so that a test sees on the
// widgets what a user would.

#include "Focus.h"
#include "QtUiServices.h"
#include "ScriptedUi.h"

class QWidget;

namespace tovik::test {

class ScriptedWindowUi : public ScriptedUi, public Focus<QWidget> {
 public:
  void SelectAll() override;
  void DoEvents() override { real_.DoEvents(); }
  void SetFocus(QWidget& control) override { real_.SetFocus(control); }

 private:
  QtUiServices real_;
};

}  // namespace tovik::test
