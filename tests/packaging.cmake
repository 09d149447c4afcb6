# SPDX-License-Identifier: MIT
# The release's number, in every tree, and on Linux a distribution's layout:
# included last by tests/CMakeLists.txt, after the tree's own file (which
# finds PKG_CONFIG_PROGRAM and READELF_PROGRAM).

# Every version this tree reports is CHANGES.md's newest release
# (scripts/check_version.py), each shared library's own read from its bytes;
# on Linux also what a program linking the shared library and machine-id
# print.
set(version_checks "")
if(MACHINE_ID_BUILD_SHARED AND MACHINE_ID_MACOS_UNIVERSAL)
  set(version_checks --shared)
  foreach(library machine_id_query machine_id_derived)
    list(APPEND version_checks "${PROJECT_BINARY_DIR}/caller/lib/lib${library}.${PROJECT_VERSION_MAJOR}.dylib")
  endforeach()
elseif(MACHINE_ID_BUILD_SHARED AND NOT APPLE)
  set(version_checks --shared $<TARGET_FILE:machine_id_query_shared> $<TARGET_FILE:machine_id_derived_shared>)
  if(NOT WIN32)
    add_executable(version-consumer consumer/version.c)
    target_link_libraries(version-consumer PRIVATE machine_id_query_shared)
    list(APPEND version_checks --programs $<TARGET_FILE:version-consumer> $<TARGET_FILE:machine-id>)
  endif()
endif()
machine_id_python_test(version.changes-newest-release scripts/check_version.py NEEDS archives
  "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}" "${PROJECT_VERSION}" ${version_checks})

# Installed with --prefix /usr and the multiarch library folder as the docs
# say (tests/data/distribution-layout.txt); the refusals of what holds the key
# tried on this tree's installed kit.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND PKG_CONFIG_PROGRAM AND MACHINE_ID_BUILD_SHARED AND
   machine_id_install_key)
  machine_id_script_test(package.distribution scripts/check-distribution.cmake NEEDS kit
    "-DGENERATOR=${CMAKE_GENERATOR}" "-DC_COMPILER=${CMAKE_C_COMPILER}"
    "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}" "-DREADELF=${READELF_PROGRAM}"
    "-DLAYOUT=${CMAKE_CURRENT_SOURCE_DIR}/data/distribution-layout.txt"
    "-DVERSION=${PROJECT_VERSION}" "-DKEYED_TREE=${PROJECT_BINARY_DIR}")
  set_tests_properties(package.distribution PROPERTIES LABELS slow)
endif()
