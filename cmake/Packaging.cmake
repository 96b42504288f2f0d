# What `cmake --install` puts on a system: the program, its manual page and the README (and the
# licence, beside the README). The Debian package (debian/) installs the same through debhelper,
# which compresses the page and adds the changelog and the copyright file.

# The manual page carries the project's version.
configure_file(${CMAKE_SOURCE_DIR}/docs/ltm-export.1.in ${CMAKE_BINARY_DIR}/ltm-export.1 @ONLY)

set(LTM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ltm-export)
install(TARGETS ltm-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/ltm-export.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${LTM_DOC_DIR})
