#pragma once
// The start window: chooses the mode. "Split" and "Merge" open the main window in that mode and
// unload this one, so that only one window is ever loaded; the merge layout is made here, from
// the main window's split design. A file the program is opened with, or dropped on this window,
// opens the main window for it.

#include <string>

#include "Window.h"
#include "ui_frmSplitter.h"

namespace tovik {

class frmMain;

class frmSplitter : public Window, private Designed<Ui::frmSplitter> {
  Q_OBJECT

 public:
  explicit frmSplitter(const Services& services);

  // The main window for `path`, as if "Split" or "Merge" and then its source button had chosen
  // it: a piece of a set in merge mode, any other file in split mode. This window is unloaded,
  // whether it was shown or not.
  void Open_File(const std::string& path);

 protected:
  void File_Dropped(const std::string& path) override;

 private:
  void cmdSplit_Click();
  void cmdMerge_Click();
  void cmdAbout_Click();

  frmMain& New_Main();
  void To_Merge_Mode(frmMain& main);
  void Show_Main(frmMain& main);
};

}  // namespace tovik
