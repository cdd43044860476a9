#pragma once
// A double of the UI services for window tests: message boxes, the file dialog and the folder
// picker are recorded in order and answered from queues, the beep and the end of the program
// are counted. Select-all, letting events run and giving the focus stay real, so that a test
// sees on the widgets what a user would.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "QtUiServices.h"
#include "ScriptedBoxes.h"

namespace tovik::test {

class ScriptedUi : public QtUiServices {
 public:
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;
  // Answers with the next queued path, or as a cancel for std::nullopt; an unexpected dialog
  // fails the test.
  void ShowOpen(FileDialog& dialog) override;
  std::string BrowseForFolder(const std::string& title) override;
  void Beep() override { ++beeps; }
  void End() override { ++ends; }

  ScriptedBoxes boxes;
  std::deque<std::optional<std::string>> openAnswers;
  std::vector<FileDialog> dialogs;        // as each was opened
  std::deque<std::string> folderAnswers;  // "" cancels
  std::vector<std::string> folderTitles;
  int beeps = 0;
  int ends = 0;
};

}  // namespace tovik::test
