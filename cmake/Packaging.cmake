# What `cmake --install` puts on a system and how `cpack -G DEB` wraps it into a Debian package.
# Debian wants manual pages and changelogs compressed with `gzip -9n` (no name or time stamp inside,
# so the package is the same whenever it is built).

find_program(GZIP_PROGRAM gzip REQUIRED)
set(LTM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ltm-export)

configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/ltm-export.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/docs/ltm-export.1 > ${CMAKE_BINARY_DIR}/packaging/ltm-export.1.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/ltm-export.1 ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(ltm_compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/ltm-export.1.gz
                                                 ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS ltm-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/ltm-export.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${LTM_DOC_DIR})

# Folders 0755 and files 0644 whatever the builder's umask: Debian's checks refuse group-writable ones.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ltm-export)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ltm-export maintainers <maintainers@users.noreply.c-seed-7499d7d5.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write an F5 device's LTM virtual servers into an .xlsx inventory")
set(CPACK_PACKAGE_DESCRIPTION
    "ltm-export logs in to the REST management interface of an F5 device over HTTPS,\n"
    "reads its LTM configuration (virtual servers, their pools and pool members,\n"
    "profiles, iRules and SNAT) inside a transaction that it never commits, and\n"
    "writes an inventory workbook (.xlsx) with one row per virtual server.\n"
    "The device's certificate is always verified.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary is linked against (dpkg-shlibdeps): runtime
# libraries only, never their -dev packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The system's trust store and update-ca-certificates, which the program verifies devices against.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
