#pragma once
// Giving a control of a window the keyboard focus. A control is the window toolkit's own type, so
// the interface is written over it and the toolkit's services name it (Focus<QWidget>); the rule
// of the original run time holds for every implementation: a hidden or disabled control fails
// with 5.

namespace tovik {

template <class Control>
class Focus {
 public:
  virtual ~Focus() = default;
  virtual void SetFocus(Control& control) = 0;
};

}  // namespace tovik
