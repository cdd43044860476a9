#pragma once
// The main window, one for both modes. It is designed for splitting; the start window turns it
// into the merge layout before showing it. The caption of cmdAction, "Split" or "Merge", is the
// mode that every handler reads.
//
// The user is led from the source (cmdBrowse) to the target (cmdTarget or the target box), in
// split mode to the piece size (cboSize, txtCustom), then to cmdAction, the one caller of the
// engine. Each choice fills controls and lngSize/strTarget, enables the next control and moves
// the focus to it; cmdAction recomputes nothing.

#include <cstdint>
#include <string>

#include "Operations.h"
#include "UiServices.h"
#include "WidgetProgressBar.h"
#include "Window.h"
#include "modSplit_Merge.h"
#include "ui_frmMain.h"

namespace tovik {

class frmMain : public Window, private Designed<Ui::frmMain> {
  Q_OBJECT

 public:
  explicit frmMain(const Services& services);

  // The merge layout, made by the start window's "Merge" on a freshly created window.
  void Merge_Layout();
  // Nothing chosen: source, target and size are cleared and the controls after cmdBrowse are
  // disabled. Leaves cmdBrowse, cmdBack, lngSize and the progress bar as they are.
  void Reset_All();
  // After a refused size: source and target stay and can be changed; a size is to be chosen
  // again.
  void Reset_Some();

  // Whether `path` is a piece of a set by the engine's piece rule: a name such as
  // movie.avi002.kVx, its extension in any case, and something by that name.
  bool Is_Piece(const std::string& path) const;
  // Takes `path` as the source, as cmdBrowse takes the file chosen in its dialog.
  void Choose_Source(const std::string& path);

  FileDialog cmdlgBrowse;
  // The piece size in bytes, a whole number of KB times 1024; 1 when no valid size is chosen.
  std::int32_t lngSize = 1;
  // The split's target folder, ending in a separator; equal to the target box in split mode.
  std::string strTarget;

 protected:
  bool KeyPress(QWidget& control, int code) override;
  void LostFocus(QWidget& control) override;
  // In merge mode only a piece.
  bool Takes_File(const std::string& path) override;
  void File_Dropped(const std::string& path) override { Choose_Source(path); }

 private:
  bool Splitting() const;
  std::string Source() const;

  void cmdBack_Click();
  void chkBatch_Click();
  void chkDelOrigin_Click();

  void cmdBrowse_Click();
  void Begin_Choice();
  void Take_Source(const std::string& path);
  bool Check_Source();
  void cmdTarget_Click();
  void txtTarget_LostFocus();

  void cboSize_Click(int index);
  void cboSize_Change();
  bool txtCustom_KeyPress(int code);
  void Refuse_Key(bool beep);
  void txtCustom_Change();
  void txtCustom_LostFocus();
  void Show_Piece_Count();
  void Set_Size_Text(const QString& text);

  void Set_Pieces(const QString& text);

  void cmdAction_Click();
  void Refuse_Size(const std::string& text, const std::string& title, Icon icon);
  void Run_Split();
  void Run_Merge();
  void End_Operation();
  void Finish();
  void Show_Failure(const RunTimeError& failure);
  void Report_Failure(const RunTimeError& failure);

  WidgetProgressBar bar_;
  Operations operations_;
  modSplit_Merge& engine_ = operations_.Engine();
};

}  // namespace tovik
