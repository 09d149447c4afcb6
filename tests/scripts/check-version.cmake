# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Every number this tree reports as its version is the release CHANGES.md's
# newest heading names ("## 2.0.0", marked "(not yet released)" while it is
# not): the project's, the archives' names, the .pc files, the CMake
# package's version file, and where the tree has them the shared libraries'
# files and SONAMEs (ELF), the dylibs' names and versions (Mach-O), the
# header's and the library's (a program linking the shared library prints
# both) and machine-id --version.
#   -DSOURCE_DIR= -DBUILD_DIR= -DPROJECT_VERSION=
#   [-DSHARED=library,...: ELF ones with -DREADELF=, Mach-O dylibs with
#    -DOBJDUMP=llvm-objdump, DLLs with -DWINDRES=]
#   [-DVERSION_PROGRAM=program -DMACHINE_ID=machine-id]
file(STRINGS "${SOURCE_DIR}/CHANGES.md" headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ([0-9]+)\\.([0-9]+)\\.([0-9]+)( \\(not yet released\\))?$")
  message(FATAL_ERROR "CHANGES.md's newest heading, \"${newest}\", names no release x.y.z")
endif()
set(version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
set(major "${CMAKE_MATCH_1}")
set(minor "${CMAKE_MATCH_2}")
set(problems "")
# Adds to problems that what reports got, where the release is wanted.
function(expect what got wanted)
  if(NOT got STREQUAL wanted)
    set(problems "${problems}\n  ${what}: ${got}, not ${wanted}" PARENT_SCOPE)
  endif()
endfunction()

expect("the project's version" "${PROJECT_VERSION}" "${version}")

file(STRINGS "${BUILD_DIR}/CPackConfig.cmake" archives REGEX "^set\\(CPACK_ARCHIVE_[A-Z_-]+_FILE_NAME ")
if(NOT archives)
  string(APPEND problems "\n  CPackConfig.cmake names no archive")
endif()
foreach(archive IN LISTS archives)
  string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" archive "${archive}")
  string(REGEX REPLACE "^machine-id-helpers-(caller-kit-)?([^-]+)-.*$" "\\2" got "${archive}")
  expect("the archive ${archive}" "${got}" "${version}")
endforeach()

# An ELF library's file name carries the release, its SONAME the major. A
# dylib's name carries the major; each slice's current version is the
# release, its compatibility version the release's major and minor. A DLL's
# version resource says the release, in numbers and in words.
string(REPLACE "," ";" SHARED "${SHARED}")
foreach(library IN LISTS SHARED)
  get_filename_component(name "${library}" NAME)
  if(name MATCHES "^[^.]*\\.([^.]*)\\.dylib$")
    expect("the major in ${name}" "${CMAKE_MATCH_1}" "${major}")
    execute_process(COMMAND "${OBJDUMP}" --macho --private-headers --arch=all "${library}"
      OUTPUT_VARIABLE headers)
    string(REGEX MATCHALL "cmd LC_ID_DYLIB[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*current version [^\n]*\ncompatibility version [^\n]*"
      ids "${headers}")
    if(NOT ids)
      string(APPEND problems "\n  ${name} has no LC_ID_DYLIB")
    endif()
    foreach(id IN LISTS ids)
      string(REGEX MATCH "current version ([^\n]*)\ncompatibility version ([^\n]*)" _ "${id}")
      set(compatibility "${CMAKE_MATCH_2}")
      expect("${name}'s current version" "${CMAKE_MATCH_1}" "${version}")
      expect("${name}'s compatibility version" "${compatibility}" "${major}.${minor}.0")
    endforeach()
  elseif(name MATCHES "\\.dll$")
    execute_process(COMMAND "${WINDRES}" -J coff -O rc -i "${library}" OUTPUT_VARIABLE resources)
    string(REPLACE "." ", " numbers "${version}")
    foreach(field FILEVERSION PRODUCTVERSION)
      string(REGEX MATCH "\n ${field} ([^\n]*)\n" _ "${resources}")
      expect("${name}'s ${field}" "${CMAKE_MATCH_1}" "${numbers}, 0")
    endforeach()
    foreach(field FileVersion ProductVersion)
      string(REGEX MATCH "VALUE \"${field}\", \"([^\"]*)\"" _ "${resources}")
      expect("${name}'s ${field}" "${CMAKE_MATCH_1}" "${version}")
    endforeach()
  else()
    string(REGEX REPLACE "^.*\\.so\\." "" got "${name}")
    expect("the file ${name}" "${got}" "${version}")
    execute_process(COMMAND "${READELF}" -d "${library}" OUTPUT_VARIABLE dynamic)
    string(REGEX MATCH "\\(SONAME\\)[^\n]*\\[([^]\n]*)\\]" _ "${dynamic}")
    set(soname "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*\\.so\\." "" got "${soname}")
    expect("the major of ${name}'s SONAME (${soname})" "${got}" "${major}")
  endif()
endforeach()

file(GLOB pc_files "${BUILD_DIR}/kit/*.pc")
if(NOT pc_files)
  string(APPEND problems "\n  no .pc file in ${BUILD_DIR}/kit")
endif()
foreach(pc IN LISTS pc_files)
  get_filename_component(name "${pc}" NAME)
  file(STRINGS "${pc}" got REGEX "^Version: ")
  string(REGEX REPLACE "^Version: " "" got "${got}")
  expect("${name}'s Version" "${got}" "${version}")
endforeach()

file(STRINGS "${BUILD_DIR}/kit/machine_id_query-config-version.cmake" got
  REGEX "^set\\(PACKAGE_VERSION ")
string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" got "${got}")
expect("the CMake package's version file" "${got}" "${version}")

if(VERSION_PROGRAM)
  execute_process(COMMAND "${VERSION_PROGRAM}" OUTPUT_VARIABLE got RESULT_VARIABLE failed)
  expect("machine_id_query.h's and machine_id_query_version()'s" "${got}"
    "header ${version}\nlibrary ${version}\n")
  execute_process(COMMAND "${MACHINE_ID}" --version OUTPUT_VARIABLE got RESULT_VARIABLE failed)
  expect("machine-id --version" "${got}" "machine-id ${version}\n")
endif()

if(problems)
  message(FATAL_ERROR "CHANGES.md's newest release is ${version}; yet${problems}")
endif()
message(STATUS "every number reported is ${version}, CHANGES.md's newest release")
