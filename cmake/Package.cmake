# Installation and the Debian package: the program, its manual page and the
# shell completions where the system looks for them, under CMAKE_INSTALL_PREFIX.
include(GNUInstallDirs)
# The installed program carries no debug information (the build tree's does):
# `cmake --install` strips it unless KESTRUM_INSTALL_STRIP is OFF, as cpack does.
option(KESTRUM_INSTALL_STRIP "Strip the program that cmake --install installs" ON)
if(KESTRUM_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS kestrum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${KESTRUM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTRUM_DOC_DIR}/kestrum.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrum)
install(FILES ${KESTRUM_DOC_DIR}/_kestrum DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# cpack -G DEB: the run-time dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VENDOR "KESTRUM developers")
# The package's Maintainer: KESTRUM_PACKAGE_MAINTAINER, by default the Debian
# packager's DEBFULLNAME <DEBEMAIL> when both are set, else the project's own.
set(KESTRUM_DEFAULT_MAINTAINER "KESTRUM developers <maintainers@kestrum.invalid>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(KESTRUM_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(KESTRUM_PACKAGE_MAINTAINER "${KESTRUM_DEFAULT_MAINTAINER}"
    CACHE STRING "Maintainer of the Debian package, as NAME <EMAIL>")
if(NOT KESTRUM_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "KESTRUM_PACKAGE_MAINTAINER must be NAME <EMAIL>, not "
                      "\"${KESTRUM_PACKAGE_MAINTAINER}\"")
endif()
set(CPACK_PACKAGE_CONTACT "${KESTRUM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRUM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "DOS scanner for the Big Morlap virus, on a built-in emulated PC")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "KESTRUM searches DOS disks (host folders and FAT12, FAT16 and FAT32 disk images) for the COM-program "
    "virus Big Morlap and, when asked, takes infected programs out of use. It is a DOS program "
    "that runs on a machine layer built into the executable, in the terminal or headless.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
