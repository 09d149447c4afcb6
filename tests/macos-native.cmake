# SPDX-License-Identifier: MIT
# Tests only a Mac runs, and what a Mac runs of the native tests beside the
# in-process ones: no Wine, /proc, strace or Mach-O runner here; valgrind
# where it is installed.

# platform-uuid on the real I/O Kit, through machine-id and the caller's
# library: the identifier must be the registry's own, as ioreg reads it.
find_program(IOREG_PROGRAM ioreg)
if(IOREG_PROGRAM)
  add_test(NAME macos.platform-uuid-is-the-registry-value
    COMMAND "${CMAKE_COMMAND}" "-DIOREG=${IOREG_PROGRAM}"
            "-DCOMMAND=$<TARGET_FILE:machine-id>,$<TARGET_FILE:platform-uuid>"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-registry-uuid.cmake")
endif()

# A pair as the caller's library sends it, and the same one bit off.
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT MACHINE_ID_SANITIZE)
  add_test(NAME memcheck.platform-uuid
    COMMAND "${CMAKE_COMMAND}" "-DVALGRIND=${VALGRIND_PROGRAM}" "-DTOOL=$<TARGET_FILE:platform-uuid>"
            "-DMACHINE_ID=$<TARGET_FILE:machine-id>" -DCHALLENGE=77
            "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/memcheck-platform-uuid"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/memcheck.cmake")
  set_tests_properties(memcheck.platform-uuid PROPERTIES LABELS memcheck)
endif()

add_test(NAME build.reproducible
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/reproducible"
          "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}"
          "-DFILES=platform-uuid/platform-uuid,machine-id/machine-id"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/reproducible.cmake")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)

add_test(NAME package.contents
  COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-macos-universal"
          "-DARCHIVES=machine-id-helpers-${PROJECT_VERSION}-macos-universal.tar.gz=ship/platform-uuid,${helpers_docs};machine-id-helpers-caller-kit-${PROJECT_VERSION}-macos-universal.tar.gz=bin/machine-id,${caller_kit_files},${caller_kit_export_file}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-package.cmake")

include(derived.cmake)
