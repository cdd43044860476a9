#include "BatchScript.h"

#include <algorithm>

#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

bool Unwritable(char c) {
  const auto code = static_cast<unsigned char>(c);
  return c == '"' || code < 0x20 || code == 0x7F;
}

// In a batch file "%" starts a variable; "%%" is a plain "%".
std::string Escape_Percent(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

}  // namespace

std::vector<std::string> Batch_Script_Lines(std::string_view name, std::string_view copyList) {
  if (std::any_of(name.begin(), name.end(), Unwritable))
    throw RunTimeError(failure::kBadFileName,
                       "no batch script for a name with quotes or control characters");
  const auto quoted = '"' + Escape_Percent(name) + '"';
  const auto indent = "@Echo" + std::string(19, ' ');
  const auto frame = indent + std::string(50, '*');
  const auto spaces = std::string(5, ' ');
  return {
      "If Exist " + quoted + " DEL " + quoted,
      "Copy /b " + Escape_Percent(copyList),
      frame,
      indent + "*" + spaces + "visit " + std::string(kWebAddress) + spaces + "*",
      frame,
  };
}

}  // namespace tovik
