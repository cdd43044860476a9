/*
 * Both buttons and an opened or dropped file take one path: New_Main builds a frmMain in split
 * mode, To_Merge_Mode converts it when needed, and Show_Main swaps the windows. Conversion comes
 * before any source is chosen, because the cmdAction caption it changes decides how frmMain treats
 * that source.
 */
#include "frmSplitter.h"

#include <QPushButton>

#include "ProgramIcon.h"
#include "UiServices.h"
#include "frmMain.h"
#include "modSplit_Merge.h"

using namespace Qt::StringLiterals;

namespace tovik {
frmSplitter::frmSplitter(const Services& services) : Window(services), Designed(this) {
  SetPointSize({cmdSplit, cmdMerge}, 9.75);
  cmdAbout->setIcon(ProgramIcon());
  Prepare(*cmdSplit);
  connect(cmdSplit, &QPushButton::clicked, this, &frmSplitter::cmdSplit_Click);
  connect(cmdMerge, &QPushButton::clicked, this, &frmSplitter::cmdMerge_Click);
  connect(cmdAbout, &QPushButton::clicked, this, &frmSplitter::cmdAbout_Click);
}

void frmSplitter::cmdSplit_Click() { Show_Main(New_Main()); }

void frmSplitter::cmdMerge_Click() {
  auto& main = New_Main();
  To_Merge_Mode(main);
  Show_Main(main);
}

// By name, movie.avi002.kVx can pass Is_Piece and open for merging, while movie.avi opens for
// splitting. Choose_Source runs last, so its messages and focus change meet a visible window; by
// then this one is unloaded, so only `main` is used.
void frmSplitter::Open_File(const std::string& path) {
  auto& main = New_Main();
  if (main.Is_Piece(path)) To_Merge_Mode(main);
  Show_Main(main);
  main.Choose_Source(path);
}

void frmSplitter::File_Dropped(const std::string& path) { Open_File(path); }

// A main window in split mode, not shown yet.
frmMain& frmSplitter::New_Main() {
  auto* main = new frmMain(services_);
  main->setWindowTitle(u"SPLIT a 'LARGE' file"_s);
  main->cmdlgBrowse.Filter = "All Files (*.*)| *.*";
  return *main;
}

// Call it once per window: Merge_Layout moves controls and cuts the height relative to their
// current values, so a second call would shift them again.
void frmSplitter::To_Merge_Mode(frmMain& main) {
  services_.ui.MsgBox(
      "Warning! The existing same file name of the 'Merged' file will be automatically replaced!",
      "Warning!", Icon::Warning, Buttons::Ok);
  main.setWindowTitle(u"MERGE those 'SPLITTED' file"_s);
  main.Merge_Layout();
  main.cmdlgBrowse.Filter = "Partition File (*.kVx)|*.kVx";
}

void frmSplitter::Show_Main(frmMain& main) {
  main.show();
  Unload();
}

void frmSplitter::cmdAbout_Click() {
  services_.ui.MsgBox(
      "Tovik Splitter is a simple splitter and merger that splits a large file "
      "into smaller pieces that fit on diskettes and merges them back, by Tovik, "
      "at " +
          std::string(kWebAddress),
      "About", Icon::Information, Buttons::Ok);
}

}  // namespace tovik
