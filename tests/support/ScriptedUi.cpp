/*
 * Passes message boxes on to the scripted boxes, and answers file and folder dialogs from queues
 * of their own. Each request is recorded before its queue is looked at, so an unexpected dialog is
 * on record too.
 */
#include "ScriptedUi.h"

#include <gtest/gtest.h>

namespace tovik::test {

Answer ScriptedUi::MsgBox(const std::string& text, const std::string& title, Icon icon,
                          Buttons buttons) {
  return boxes.MsgBox(text, title, icon, buttons);
}

void ScriptedUi::ShowOpen(FileDialog& dialog) {
  dialogs.push_back(dialog);
  if (openAnswers.empty()) {
    ADD_FAILURE() << "unexpected file dialog \"" << dialog.DialogTitle << '"';
    return;
  }
  const auto answer = openAnswers.front();
  openAnswers.pop_front();
  // A cancel leaves FileName as the caller had set it.
  if (answer) dialog.FileName = *answer;
}

std::string ScriptedUi::BrowseForFolder(const std::string& title) {
  folderTitles.push_back(title);
  if (folderAnswers.empty()) {
    ADD_FAILURE() << "unexpected folder picker";
    return {};
  }
  auto answer = folderAnswers.front();
  folderAnswers.pop_front();
  return answer;
}

}  // namespace tovik::test
