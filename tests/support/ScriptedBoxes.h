#pragma once
// A MessageBoxes double: records every box in order and answers from a queue. A box with an OK
// button answers Ok when nothing is queued; a question with nothing queued fails the test.

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "MessageBoxes.h"

namespace tovik::test {

struct ShownBox {
  std::string text;
  std::string title;
  Icon icon;
  Buttons buttons;
  Answer answer;

  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// Shows a box in a failing test's output.
std::ostream& operator<<(std::ostream& out, const ShownBox& box);

class ScriptedBoxes : public MessageBoxes {
 public:
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;

  std::deque<Answer> answers;
  std::vector<ShownBox> shown;
};

}  // namespace tovik::test
