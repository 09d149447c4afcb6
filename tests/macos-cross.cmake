# SPDX-License-Identifier: MIT
# Tests of the macOS universal build, cross-built. Each slice of the one
# universal file runs through a Mach-O runner of its own architecture, which
# picks that slice as the system's loader does: the x86-64 slice through the
# host build's runner, the arm64 slice through an aarch64 build of the same
# runner under qemu-aarch64. The caller-level runner comes from the host
# build.
# Reads the helpers' table (tools.cmake: machine_id_tools, machine_id_tool)
# and adds its archives' lines to package-contents.txt.
set(universal "${PROJECT_BINARY_DIR}/platform-uuid/bin/platform-uuid")
set(fake_uuid 5E2A9C1B-7F3D-4B8E-9A61-0C4D2E8F7B35)  # the fake I/O Kit's, by default

# The arm64 runner's world: Debian's arm64 C library, GCC's object runtime
# and GNUstep Base, unpacked into a sysroot of this tree, made once and
# kept (its last file is the loader's empty cache).
set(arm64_sysroot "${CMAKE_CURRENT_BINARY_DIR}/arm64-sysroot")
add_custom_command(OUTPUT "${arm64_sysroot}/etc/ld.so.cache"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/macos/make-arm64-sysroot.sh"
          "${arm64_sysroot}" "${CMAKE_CURRENT_BINARY_DIR}/arm64-apt"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/macos/make-arm64-sysroot.sh"
  COMMENT "Unpacking Debian's arm64 libraries for the aarch64 Mach-O runner" VERBATIM)
add_custom_target(arm64-sysroot DEPENDS "${arm64_sysroot}/etc/ld.so.cache")

include(ExternalProject)
set(arm64_runner_tree "${CMAKE_CURRENT_BINARY_DIR}/macho-runner-arm64")
ExternalProject_Add(macho-runner-arm64
  SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/macos"
  BINARY_DIR "${arm64_runner_tree}"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake"
             "-DLINUX_SYSROOT=${arm64_sysroot}" -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS TRUE  # its own build knows when its sources changed
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${arm64_runner_tree}/macho-runner" "${arm64_runner_tree}/macho-runner-emulated"
  DEPENDS arm64-sysroot)

set(runner_x86_64 "${MACHINE_ID_HOST_BUILD_DIR}/tests/macho-runner")
set(runner_arm64 "${arm64_runner_tree}/macho-runner-emulated")  # qemu-aarch64 -L sysroot runner

# The universal file's structure, slice by slice.
add_test(NAME macho.structure
  COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py" "${universal}")

# The kit: machine-id and the library, universal too, for the
# caller's own minimum versions; machine-id binds to libSystem alone.
set(library_minimum x86_64=${MACOS_LIBRARY_MINIMUM_x86_64} arm64=${MACOS_LIBRARY_MINIMUM_arm64})
add_test(NAME macho.machine-id-structure
  COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
          "${PROJECT_BINARY_DIR}/machine-id/bin/machine-id"
          --libraries libSystem --minimum ${library_minimum})
add_test(NAME macho.library-structure
  COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
          "${PROJECT_BINARY_DIR}/caller/lib/libmachine_id_query.a"
          --archive --minimum ${library_minimum})

# The library's external names are its own, in each slice: Mach-O C names
# start with "_".
add_test(NAME symbols.library COMMAND ${machine_id_symbols_check} --decoration=_
  "${PROJECT_BINARY_DIR}/caller/lib/libmachine_id_query.a"
  "${PROJECT_BINARY_DIR}/caller/lib/libmachine_id_derived.a")

# The universal dylibs export their API alone, in each slice, under an
# @rpath install name. The Mach-O runner loads no dylib of ours: what they
# do is run on the other platforms only.
foreach(library machine_id_query machine_id_derived)
  if(TARGET ${library}_shared_universal)
    get_target_property(names ${library}_shared_universal MACHINE_ID_EXPORTS)
    get_target_property(dylib ${library}_shared_universal MACHINE_ID_FILE)
    get_filename_component(dylib_name "${dylib}" NAME)
    list(TRANSFORM MACOS_SLICES PREPEND "--arch=" OUTPUT_VARIABLE slices)
    add_test(NAME exports.${library}_shared COMMAND ${machine_id_exports_check} ${slices}
      "--install-name=@rpath/${dylib_name}" "${dylib}" ${names})
  endif()
endforeach()

# Memcheck runs on the x86-64 slice only: valgrind does not run under qemu-user.
find_program(VALGRIND_PROGRAM valgrind REQUIRED)
set(memcheck_x86_64 --valgrind "${VALGRIND_PROGRAM}")
set(memcheck_arm64 "")

# Somewhere past each slice's entry, where a careless runner might enter:
# main past the x86-64 start-up, the printer past arm64's main and handshake.
set(past_entry_x86_64 _main)
set(past_entry_arm64 __Z19print_platform_uuidv)

machine_id_tool(platform-uuid row)
foreach(arch x86_64 arm64)
  # The same caller-level table as for the other builds, the runner as
  # emulator; what it writes is the fake I/O Kit's UUID to the letter.
  add_test(NAME caller.platform-uuid.macos-${arch}
    COMMAND "${MACHINE_ID_HOST_BUILD_DIR}/tests/caller-test" "--tool=${universal}" "--emulator=${runner_${arch}}"
            --form=${row_form} "--identifier=text:${fake_uuid}" ${handshake_args}
            --gtest_filter=-same_as_native.*)

  # Each state of the registry, what the program binds on first call, and
  # memory.
  add_test(NAME macho.platform-cases.${arch}
    COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_platform_cases.py"
            ${memcheck_${arch}} "${runner_${arch}}" "${universal}" ${arch}
            "${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id"
            "${CMAKE_CURRENT_SOURCE_DIR}/macos/memcheck.supp")
  # A runner that hangs fails within minutes, not at ctest's default limit.
  set_tests_properties(caller.platform-uuid.macos-${arch} macho.platform-cases.${arch}
    PROPERTIES FIXTURES_REQUIRED host-key TIMEOUT 300)

  # The runner proves where the program started: entered anywhere but the
  # file's entry, it refuses to go on.
  add_test(NAME macho.runner-checks-its-entry.${arch}
    COMMAND "${runner_${arch}}" --enter-at ${past_entry_${arch}} "${universal}" 1 2)
  set_tests_properties(macho.runner-checks-its-entry.${arch} PROPERTIES TIMEOUT 60
    PASS_REGULAR_EXPRESSION "first instruction ran at 0x[0-9a-f]+, not at its entry 0x[0-9a-f]+")
endforeach()

# The runner binds two-level: a name bound to a library it has no shim
# for is refused, even one that libSystem also has (libother comes first on
# the link line, so the linker binds fputs to it).
add_executable(wrong-library macos/wrong_library.c)
macos_slice(wrong-library x86_64)
target_link_options(wrong-library PRIVATE "-L${CMAKE_CURRENT_SOURCE_DIR}/macos/other-sdk" -lother)
add_test(NAME macho.runner-refuses-other-libraries
  COMMAND "${runner_x86_64}" $<TARGET_FILE:wrong-library>)
set_tests_properties(macho.runner-refuses-other-libraries PROPERTIES
  PASS_REGULAR_EXPRESSION "_fputs is bound to /usr/lib/libother.dylib, which has no shim here")

# The runner binds a lazy import only for the program's own stub helper,
# which passes its __dyld_private: a copy whose helper passes an address in
# __TEXT is refused; the program as linked prints its line.
add_executable(lazy-call macos/lazy_call.c)
macos_slice(lazy-call x86_64)
set(misplaced "${CMAKE_CURRENT_BINARY_DIR}/lazy-call-misplaced")
add_custom_command(TARGET lazy-call POST_BUILD
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/macos/misplace_dyld_private.py"
          $<TARGET_FILE:lazy-call> "${misplaced}"
  VERBATIM)
add_test(NAME macho.runner-binds-lazily COMMAND "${runner_x86_64}" $<TARGET_FILE:lazy-call>)
add_test(NAME macho.runner-checks-dyld-private COMMAND "${runner_x86_64}" "${misplaced}")
set_tests_properties(macho.runner-binds-lazily PROPERTIES TIMEOUT 60
  PASS_REGULAR_EXPRESSION "^bound lazily\n$")
set_tests_properties(macho.runner-checks-dyld-private PROPERTIES TIMEOUT 60
  PASS_REGULAR_EXPRESSION "stub helper passed no __dyld_private")

machine_id_archive_holds(machine-id-helpers-${PROJECT_VERSION}-macos-universal.tar.gz
  ${machine_id_shipped_tools} ${helpers_docs})
machine_id_archive_holds(machine-id-helpers-caller-kit-${PROJECT_VERSION}-macos-universal.tar.gz
  bin/machine-id ${caller_kit_files})
machine_id_script_test(package.contents scripts/check-package.cmake WORK_DIR package NEEDS archives
  "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-macos-universal"
  "-DCONTENTS=${machine_id_package_contents}")

# The universal kit's CMake package, which nothing here can build against.
machine_id_script_test(kit.targets-only scripts/check-consumer.cmake WORK_DIR kit-targets-only NEEDS kit
  -DMODE=targets-only "-DBUILD_DIR=${PROJECT_BINARY_DIR}")

machine_id_list_file(reproducible_files reproducible
  platform-uuid/bin/platform-uuid machine-id/bin/machine-id caller/lib/libmachine_id_query.a)
machine_id_script_test(build.reproducible scripts/reproducible.cmake
  "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
  "-DFILES=${reproducible_files}")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)

