# SPDX-License-Identifier: MIT
# Tests of a native build on a Mac: the in-process tests and the kits
# (native.cmake), then what only a Mac runs and what a Mac runs of the rest:
# no Wine, /proc, strace or Mach-O runner here; valgrind where it is
# installed. Reads the helpers' table (tools.cmake: machine_id_tools) and
# adds its archives' lines to package-contents.txt.

include(native.cmake)

# platform-uuid on the real I/O Kit, through machine-id and the
# library: the identifier must be the registry's own, as ioreg reads it.
find_program(IOREG_PROGRAM ioreg)
if(IOREG_PROGRAM)
  machine_id_list_setting(command COMMAND $<TARGET_FILE:machine-id> $<TARGET_FILE:platform-uuid>)
  machine_id_script_test(macos.platform-uuid-is-the-registry-value scripts/check-registry-uuid.cmake
    "-DIOREG=${IOREG_PROGRAM}" ${command})
endif()

# A pair as the library sends it, and the same one bit off.
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT MACHINE_ID_SANITIZE)
  foreach(tool IN LISTS machine_id_tools)
    add_test(NAME memcheck.${tool} COMMAND ${machine_id_python}
      "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_memcheck.py" "${VALGRIND_PROGRAM}"
      $<TARGET_FILE:machine-id> 77 $<TARGET_FILE:${tool}>)
    set_tests_properties(memcheck.${tool} PROPERTIES LABELS memcheck)
  endforeach()
endif()

machine_id_list_file(reproducible_files reproducible platform-uuid/platform-uuid machine-id/machine-id)
machine_id_script_test(build.reproducible scripts/reproducible.cmake
  "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DFILES=${reproducible_files}")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)

machine_id_archive_holds(machine-id-helpers-${PROJECT_VERSION}-macos-universal-native.tar.gz
  ${machine_id_shipped_tools} ${helpers_docs})
machine_id_archive_holds(machine-id-helpers-caller-kit-${PROJECT_VERSION}-macos-universal-native.tar.gz
  bin/machine-id ${caller_kit_files} ${caller_kit_export_file})
machine_id_script_test(package.contents scripts/check-package.cmake WORK_DIR package NEEDS archives
  "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-macos-universal-native"
  "-DCONTENTS=${machine_id_package_contents}")

