/*
 * Message boxes are answered from a queue, or by a fallback, and recorded with that answer for
 * tests to compare and print.
 */
#include "ScriptedBoxes.h"

#include <gtest/gtest.h>

namespace tovik::test {

std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
  // Indexed by enumerator value, so the names must keep the order of Icon, and below of Answer.
  static constexpr const char* kIcons[] = {"Information", "Warning", "Question"};
  static constexpr const char* kAnswers[] = {"Ok", "Yes", "No"};
  return out << "{\"" << box.text << "\", \"" << box.title << "\", "
             << kIcons[static_cast<int>(box.icon)]
             << (box.buttons == Buttons::Ok      ? ", Ok"
                 : box.buttons == Buttons::YesNo ? ", YesNo"
                                                 : ", YesNoDefaultNo")
             << " -> " << kAnswers[static_cast<int>(box.answer)] << "}";
}

Answer ScriptedBoxes::MsgBox(const std::string& text, const std::string& title, Icon icon,
                             Buttons buttons) {
  Answer answer = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  // An Ok box uses up a queued answer too: with only Yes queued, it takes that and a later
  // question fails.
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  } else if (buttons != Buttons::Ok) {
    // This does not end the test: the box is still recorded and No returned.
    ADD_FAILURE() << "unexpected question \"" << text << "\" (" << title << ")";
  }
  shown.push_back({text, title, icon, buttons, answer});
  return answer;
}

}  // namespace tovik::test
