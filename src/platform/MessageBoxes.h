#pragma once
// Modal message boxes: the one way the engine talks to the user.

#include <string>

namespace tovik {

enum class Icon { Information, Warning, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns once the user closed it, with the button pressed.
  virtual Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                        Buttons buttons) = 0;
};

}  // namespace tovik
