#pragma once
// A double of the UI services: message boxes, the file dialog and the folder picker are recorded
// in order and answered from queues; select-all, the beep and the end of the program are
// counted; the clock moves as a test says. It derives from the interface alone, so a service it
// does not answer cannot reach a real dialog.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedBoxes.h"
#include "UiServices.h"

namespace tovik::test {

class ScriptedUi : public UiServices {
 public:
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;
  // Answers with the next queued path, or as a cancel for std::nullopt; an unexpected dialog
  // fails the test.
  void ShowOpen(FileDialog& dialog) override;
  std::string BrowseForFolder(const std::string& title) override;
  void SelectAll() override { ++selectAlls; }
  void Beep() override { ++beeps; }
  void DoEvents() override {}
  // Moves on by `tick` at every reading: it stands still unless a test sets a tick.
  std::chrono::steady_clock::time_point Now() override { return now += tick; }
  void End() override { ++ends; }

  ScriptedBoxes boxes;
  std::deque<std::optional<std::string>> openAnswers;
  std::vector<FileDialog> dialogs;        // as each was opened
  std::deque<std::string> folderAnswers;  // "" cancels
  std::vector<std::string> folderTitles;
  int selectAlls = 0;
  int beeps = 0;
  int ends = 0;
  std::chrono::steady_clock::time_point now;
  std::chrono::steady_clock::duration tick{};
};

}  // namespace tovik::test
