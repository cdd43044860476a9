# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::jthread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOVIK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVIK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVIK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVIK_MINGW}-windres)
# Libraries and headers come from the MinGW root and from the prefixes given on the command line
# (the cross-built Qt); programs run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TOVIK_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
