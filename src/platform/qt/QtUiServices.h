#pragma once
// The UI services on Qt Widgets: modal QMessageBox and QFileDialog, key events posted for
// select-all, and the focus rule of the original run time, which Qt alone would not enforce.

#include <QString>
#include <string_view>

#include "Focus.h"
#include "UiServices.h"

class QWidget;

namespace tovik {

// "description|pattern|description|pattern" as a Qt name filter list: "All Files (*.*)| *.*"
// becomes "All Files (*)". "*.*" means every file, names without a dot too.
QString QtNameFilters(std::string_view filter);

class QtUiServices : public UiServices, public Focus<QWidget> {
 public:
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;
  void ShowOpen(FileDialog& dialog) override;
  std::string BrowseForFolder(const std::string& title) override;
  void SelectAll() override;
  void Beep() override;
  void DoEvents() override;
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void End() override;

  // Moves the keyboard focus to `control`; fails with 5 when it is hidden or disabled.
  void SetFocus(QWidget& control) override;
};

}  // namespace tovik
