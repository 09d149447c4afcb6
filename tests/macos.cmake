# SPDX-License-Identifier: MIT
# Tests of the macOS build. Its x86-64 slice runs through the Mach-O runner of
# the host build; the caller-level runner comes from there too.
set(runner "${HOST_BUILD_DIR}/tests/macho-runner")
set(universal "${CMAKE_BINARY_DIR}/platform-uuid/bin/platform-uuid")
set(fake_uuid 5E2A9C1B-7F3D-4B8E-9A61-0C4D2E8F7B35)  # the fake I/O Kit's, by default

# The universal file's structure, slice by slice.
add_test(NAME macho.structure
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
          "${MACOS_OBJDUMP}" "${universal}")

# The caller's kit: machine-id and the library, universal too, for the
# caller's own minimum versions; machine-id binds to libSystem alone.
set(caller_minimum "x86_64=${MACOS_CALLER_MINIMUM_x86_64},arm64=${MACOS_CALLER_MINIMUM_arm64}")
add_test(NAME macho.machine-id-structure
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
          "${MACOS_OBJDUMP}" "${CMAKE_BINARY_DIR}/machine-id/bin/machine-id"
          --libraries libSystem --minimum ${caller_minimum})
add_test(NAME macho.library-structure
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
          "${MACOS_OBJDUMP}" "${CMAKE_BINARY_DIR}/caller/lib/libmachine_id_query.a"
          --archive --minimum ${caller_minimum})

# The same caller-level table as for the other builds, the runner as emulator.
add_test(NAME caller.platform-uuid.macos
  COMMAND "${HOST_BUILD_DIR}/tests/caller-test" "--tool=${universal}" "--emulator=${runner}"
          --form=64 "--identifier=text:${fake_uuid}" ${handshake_args}
          --gtest_filter=-same_as_native.*)
set_tests_properties(caller.platform-uuid.macos PROPERTIES FIXTURES_REQUIRED host-key)

find_program(VALGRIND_PROGRAM valgrind REQUIRED)
add_test(NAME macho.platform-cases
  COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${runner}" "-DPROGRAM=${universal}"
          "-DMACHINE_ID=${HOST_BUILD_DIR}/machine-id/machine-id" "-DVALGRIND=${VALGRIND_PROGRAM}"
          "-DSUPPRESSIONS=${CMAKE_CURRENT_SOURCE_DIR}/macos/memcheck.supp"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/platform-cases"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/macos/check-platform-cases.cmake")
set_tests_properties(macho.platform-cases PROPERTIES FIXTURES_REQUIRED host-key)

# The runner binds two-level: a name bound to a library it has no stand-in
# for is refused, even one that libSystem also has (libother comes first on
# the link line, so the linker binds fputs to it).
add_executable(wrong-library macos/wrong_library.c)
macos_slice(wrong-library x86_64)
target_link_options(wrong-library PRIVATE "-L${CMAKE_CURRENT_SOURCE_DIR}/macos/other-sdk" -lother)
add_test(NAME macho.runner-refuses-other-libraries COMMAND "${runner}" $<TARGET_FILE:wrong-library>)
set_tests_properties(macho.runner-refuses-other-libraries PROPERTIES
  PASS_REGULAR_EXPRESSION "_fputs is bound to /usr/lib/libother.dylib, which has no stand-in here")

add_test(NAME package.contents
  COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-macos-universal"
          "-DARCHIVES=machine-id-helpers-${PROJECT_VERSION}-macos-universal.tar.gz=bin/platform-uuid,${helpers_docs};machine-id-helpers-caller-kit-${PROJECT_VERSION}-macos-universal.tar.gz=bin/machine-id,${caller_kit_files}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-package.cmake")

# The universal kit's CMake package, which nothing here can build against.
add_test(NAME kit.targets-only
  COMMAND "${CMAKE_COMMAND}" -DMODE=targets-only "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/kit-targets-only"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-consumer.cmake")

add_test(NAME build.reproducible
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/reproducible"
          "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
          "-DFILES=platform-uuid/bin/platform-uuid,machine-id/bin/machine-id,caller/lib/libmachine_id_query.a"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/reproducible.cmake")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)
