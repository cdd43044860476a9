#pragma once
// The services a window needs besides message boxes: the file-open dialog, the folder picker,
// select-all, beep, letting waiting events run, the time and ending the program. Giving a control
// the focus takes a control of the window toolkit, so it has its own interface (Focus.h).
//
// Windows reach every side effect through this interface, so a test substitutes a double that
// records what was shown and answers from a queue.

#include <chrono>
#include <string>

#include "MessageBoxes.h"

namespace tovik {

// The settings of the file-open dialog, kept by the window between uses.
struct FileDialog {
  std::string DialogTitle;
  // Pairs of description and pattern joined by "|": "Partition File (*.kVx)|*.kVx".
  std::string Filter;
  // The chosen file's full path after ShowOpen; unchanged when the user cancels.
  std::string FileName;
};

class UiServices : public MessageBoxes {
 public:
  // Modal; on a choice sets dialog.FileName to the file's full path.
  virtual void ShowOpen(FileDialog& dialog) = 0;
  // Modal; only folders can be chosen. The chosen folder's path, or "" when cancelled.
  virtual std::string BrowseForFolder(const std::string& title) = 0;
  // Queues Home and Shift+End for whichever control holds the focus once the running handler
  // has returned, selecting its whole text.
  virtual void SelectAll() = 0;
  virtual void Beep() = 0;
  // Runs the window events that are waiting, repaints included, and returns.
  virtual void DoEvents() = 0;
  // A clock that never goes back, which paces what a window draws while the engine works.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Ends the program: no further events run.
  virtual void End() = 0;
};

}  // namespace tovik
