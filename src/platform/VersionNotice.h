#pragma once
// What `--version` of both programs prints below its first line, "NAME (Tovik Splitter) N.N.N",
// in the layout of GNU tools, which help2man reads.

namespace tovik {

inline constexpr const char* kVersionNotice =
    "Copyright (C) 2026 the Tovik Splitter authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

}  // namespace tovik
