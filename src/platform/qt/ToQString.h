#pragma once
// The program keeps its texts in UTF-8 std::string; Qt shows QString.

#include <QString>
#include <string>

namespace tovik {

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tovik
