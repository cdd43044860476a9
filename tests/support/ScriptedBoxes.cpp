#include "ScriptedBoxes.h"

#include <gtest/gtest.h>

namespace tovik::test {

Answer ScriptedBoxes::MsgBox(const std::string& text, const std::string& title, Icon icon,
                             Buttons buttons) {
  Answer answer = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  } else if (buttons == Buttons::YesNo) {
    ADD_FAILURE() << "unexpected question \"" << text << "\" (" << title << ")";
  }
  shown.push_back({text, title, icon, buttons, answer});
  return answer;
}

}  // namespace tovik::test
