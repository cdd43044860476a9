#pragma once
// modBrowse: the folder picker of the target "..." button.

#include <string>

namespace tovik {

class UiServices;

class modBrowse {
 public:
  static constexpr const char* kTitle = "Select For Destination Directory To Save: ";

  // The chosen folder's path without leading or trailing blanks, or "" when nothing was chosen.
  static std::string Browse_Folder(UiServices& ui);
};

}  // namespace tovik
