#pragma once
// What a window is given to work with: the UI services, the file primitives and the host's path
// rules. Tests pass a scripted UI, and the Windows rules to test them on any host.

namespace tovik {

class Files;
class QtUiServices;
struct Path_Rules;

struct Services {
  QtUiServices& ui;
  Files& files;
  const Path_Rules& rules;
};

}  // namespace tovik
