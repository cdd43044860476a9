#pragma once
// What a window is given to work with: the UI services, the file primitives and the host's path
// rules. Tests pass a scripted UI, and the Windows rules to test them on any host.

namespace tovik {

class Files;
class QtUiServices;
struct PathRules;

struct Services {
  QtUiServices& ui;
  Files& files;
  const PathRules& rules;
};

}  // namespace tovik
