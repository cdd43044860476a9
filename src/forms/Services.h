#pragma once
// What a window is given to work with: the UI services, the focus of its controls, the file
// primitives and the host's path rules. Tests pass a scripted UI, and the Windows rules to test
// them on any host.

class QWidget;

namespace tovik {

class Files;
class UiServices;
template <class Control>
class Focus;
struct Path_Rules;

struct Services {
  UiServices& ui;
  Focus<QWidget>& focus;
  Files& files;
  const Path_Rules& rules;
};

}  // namespace tovik
