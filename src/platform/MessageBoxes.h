#pragma once
// Modal message boxes: the one way the engine talks to the user.

#include <string>

namespace tovik {

enum class Icon { Information, Warning, Question };
// YesNo's default is Yes; a question whose Yes may cost data is asked with No the default, so that
// Enter alone does not say yes.
enum class Buttons { Ok, YesNo, YesNoDefaultNo };
enum class Answer { Ok, Yes, No };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns once the user closed it, with the button pressed.
  virtual Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                        Buttons buttons) = 0;
};

}  // namespace tovik
