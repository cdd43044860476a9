# `cpack -G DEB` in a build tree makes the Debian package of what `cmake --install` installs,
# under /usr, with the dependencies that dpkg-shlibdeps reads from the binaries.
set(CPACK_PACKAGE_NAME tovik-splitter)
set(CPACK_PACKAGE_VENDOR "The Tovik Splitter authors")
set(CPACK_PACKAGE_CONTACT "The Tovik Splitter authors <tovik@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.tovik.example.org/kvx")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a large file into numbered pieces and join them back")
set(CPACK_PACKAGE_DESCRIPTION
  "Tovik Splitter cuts one large file into numbered pieces of a chosen size\n"
  "(NAME001.kVx, NAME002.kVx, ...), can write a batch script beside them that\n"
  "rebuilds the file on Windows, and joins a set of pieces back into the\n"
  "original, byte for byte, from any one of its pieces.\n"
  "\n"
  "The package holds the desktop program tovik-splitter, with its menu entry,\n"
  "and kvx, which does the same work from a terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies on the shared libraries the binaries link (Qt, libcrypto) come from the
# binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are designed for the metrics of Liberation Sans; without it they still work.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
include(CPack)
