/*
 * Each mode button builds a new main window, sets it up, shows it and then unloads this one; "<
 * Back" there returns by making a new start window.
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

void frmSplitter::cmdSplit_Click() {
  // No parent is passed, so the new window does not go when this one is unloaded.
  auto* main = new frmMain(services_);
  main->setWindowTitle(u"SPLIT a 'LARGE' file"_s);
  main->cmdlgBrowse.Filter = "All Files (*.*)| *.*";
  main->show();
  Unload();
}

void frmSplitter::cmdMerge_Click() {
  // Ok is the one button, so this informs but cannot cancel the merge.
  services_.ui.MsgBox(
      "Warning! The existing same file name of the 'Merged' file will be automatically replaced!",
      "Warning!", Icon::Warning, Buttons::Ok);
  auto* main = new frmMain(services_);
  main->setWindowTitle(u"MERGE those 'SPLITTED' file"_s);
  // Call once, before the window is used: controls move up relative to where they stand, so a
  // second call would shift them again, and the caption set here selects merge mode.
  main->Merge_Layout();
  main->cmdlgBrowse.Filter = "Partition File (*.kVx)|*.kVx";
  main->show();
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
