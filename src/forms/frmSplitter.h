#pragma once
// The start window: chooses the mode. "Split" and "Merge" open the main window in that mode and
// unload this one, so that only one window is ever loaded; the merge layout is made here, from
// the main window's split design.

#include "Window.h"
#include "ui_frmSplitter.h"

namespace tovik {

class frmSplitter : public Window, private Designed<Ui::frmSplitter> {
  Q_OBJECT

 public:
  explicit frmSplitter(const Services& services);

 private:
  void cmdSplit_Click();
  void cmdMerge_Click();
  void cmdAbout_Click();
};

}  // namespace tovik
