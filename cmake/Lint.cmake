# The lint check of the `clang` preset (LTM_LINT): clang-tidy 16 on every unit as it compiles, and
# two ctest tests labelled `lint`, the formatting of every C++ file and shellcheck over every shell
# script. Included before the targets are made, so that each of them gets the clang-tidy hook.

# clang-tidy checks each unit before it is compiled, with .clang-tidy (every warning an error), and
# a finding stops the build. A unit is checked again whenever it is compiled again: when it or a
# header it includes changes, and, through the objects' dependency below, when .clang-tidy does.
find_program(LTM_CLANG_TIDY clang-tidy-16 REQUIRED)
set(CMAKE_CXX_CLANG_TIDY ${LTM_CLANG_TIDY} --quiet "--header-filter=^${CMAKE_SOURCE_DIR}/(src|tests|bench)/")

enable_testing()

# The files a test reads are listed when the build is configured; a file added later is seen at the
# next build, which configures again.
file(GLOB_RECURSE LTM_CXX_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp
  ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.hpp
  ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.hpp)
list(SORT LTM_CXX_FILES)
set_property(SOURCE ${LTM_CXX_FILES} APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/.clang-tidy)

find_program(LTM_CLANG_FORMAT clang-format-16 REQUIRED)
add_test(NAME lint.format COMMAND ${LTM_CLANG_FORMAT} --dry-run --Werror ${LTM_CXX_FILES})

# Every shell script of the source tree: each file named *.sh, and each whose first line starts a
# shell (#!/bin/sh, #!/usr/bin/env bash, ...). The build folders inside it are left out.
set(LTM_SHELL_SCRIPTS "")
file(GLOB LTM_TOP_ENTRIES CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/* ${CMAKE_SOURCE_DIR}/.*)
foreach(entry ${LTM_TOP_ENTRIES})
  get_filename_component(entry_name ${entry} NAME)
  if(entry_name MATCHES "^(build.*|out|\\.git|\\.|\\.\\.)$")
    continue()
  endif()
  if(IS_DIRECTORY ${entry})
    file(GLOB_RECURSE entry_files CONFIGURE_DEPENDS ${entry}/*)
  else()
    set(entry_files ${entry})
  endif()
  foreach(file ${entry_files})
    if(file MATCHES "\\.sh$")
      list(APPEND LTM_SHELL_SCRIPTS ${file})
      continue()
    endif()
    file(READ ${file} magic LIMIT 2 HEX)
    if(magic STREQUAL "2321")
      file(STRINGS ${file} first_line LIMIT_COUNT 1)
      if(first_line MATCHES "^#! *(/usr)?/bin/(env +)?(ba|da|k)?sh( |$)")
        list(APPEND LTM_SHELL_SCRIPTS ${file})
      endif()
    endif()
  endforeach()
endforeach()
list(SORT LTM_SHELL_SCRIPTS)
find_program(LTM_SHELLCHECK shellcheck REQUIRED)
# .shellcheckrc: sourced files are followed from the sourcing script's folder.
add_test(NAME lint.shellcheck COMMAND ${LTM_SHELLCHECK} ${LTM_SHELL_SCRIPTS} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})

set_tests_properties(lint.format lint.shellcheck PROPERTIES LABELS lint)
