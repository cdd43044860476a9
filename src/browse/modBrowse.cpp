/*
 * Asks the UI services for a folder and trims the spaces around it.
 */
#include "modBrowse.h"

#include "UiServices.h"

namespace tovik {

std::string modBrowse::Browse_Folder(UiServices& ui) {
  const auto path = ui.BrowseForFolder(kTitle);
  const auto first = path.find_first_not_of(' ');
  // Only spaces counts as no choice.
  if (first == std::string::npos) return {};
  return path.substr(first, path.find_last_not_of(' ') - first + 1);
}

}  // namespace tovik
