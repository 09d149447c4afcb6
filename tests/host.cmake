# SPDX-License-Identifier: MIT
# Tests of a native build on Linux: the in-process tests and the kits
# (native.cmake), the built programs as their callers start them, the
# build's, archives' and scripts' checks, the library in the
# caller's process (library/library.cmake), and the Mach-O runner the macOS
# build's tests run through.
# Reads the helpers' table (tools.cmake: machine_id_tools, machine_id_tool)
# and adds its archives' lines to package-contents.txt.

# The real cpuid_query, on this platform, must honour its sub-leaf.
if(TARGET cpu-fingerprint)
  add_executable(cpuid-subleaf-check support/cpuid_subleaf_check.cpp)
  target_link_libraries(cpuid-subleaf-check PRIVATE machine_id_cpuid_x86)
  add_test(NAME cpuid.honours-subleaf COMMAND cpuid-subleaf-check)
  set_tests_properties(cpuid.honours-subleaf PROPERTIES SKIP_RETURN_CODE 77)
endif()

include(native.cmake)

# The portable platform layer on its own.
add_executable(portable-layer-tests unit/portable_layer_test.cpp)
target_link_libraries(portable-layer-tests PRIVATE machine_id_platform_layer GTest::gtest_main)
gtest_discover_tests(portable-layer-tests DISCOVERY_MODE PRE_TEST)

# Caller level: the built programs, started with an argument vector.
add_executable(caller-test
  helpers/caller_test.cpp
  support/run_program.cpp
  support/reference_identifiers.cpp)
target_include_directories(caller-test PRIVATE support)
target_link_libraries(caller-test PRIVATE machine_id_handshake GTest::gtest)

foreach(tool IN LISTS machine_id_tools)
  machine_id_tool(${tool} row)
  add_test(NAME caller.${tool}.native
    COMMAND caller-test --tool=$<TARGET_FILE:${tool}> --form=${row_form} --identifier=${row_writes}
            ${handshake_args} --gtest_filter=-same_as_native.*)
endforeach()

# The build itself: the key as a setting, and reproducible output.
machine_id_script_test(build.bad-constants scripts/bad-constants.cmake)
machine_id_script_test(build.made-key scripts/made-key.cmake)
machine_id_script_test(build.key-forms scripts/key-forms.cmake
  "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake")
machine_id_script_test(build.other-constants scripts/other-constants.cmake
  "-DRUNNER=$<TARGET_FILE:caller-test>" "-DMACHINE_ID=$<TARGET_FILE:machine-id>"
  "-DTOOLS=${machine_id_tools_file}")
list(TRANSFORM machine_id_tools REPLACE "(.+)" "\\1/\\1" OUTPUT_VARIABLE tool_files)
machine_id_list_file(reproducible_files reproducible ${tool_files})
machine_id_script_test(build.reproducible scripts/reproducible.cmake
  "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DFILES=${reproducible_files}")
# The libraries hold no key: the same bytes from trees of two keys,
# Linux's and 32-bit Windows' (with Visual Studio's).
machine_id_script_test(build.key-free-libraries scripts/key-free-libraries.cmake)
machine_id_script_test(build.key-free-libraries.windows scripts/key-free-libraries.cmake
  WORK_DIR key-free-libraries-windows
  "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake")
set_tests_properties(build.made-key build.key-forms build.other-constants build.reproducible
  build.key-free-libraries build.key-free-libraries.windows PROPERTIES LABELS slow)
# A setting's old name, at top level and inside a parent project.
machine_id_script_test(build.renamed-setting scripts/renamed-setting.cmake)
set_tests_properties(build.renamed-setting PROPERTIES LABELS slow)
# A 64-bit Windows parent's helpers beside its program: the 32-bit tree's key is checked.
machine_id_script_test(build.helpers-beside-key scripts/helpers-beside-key.cmake
  "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/x86_64-w64-mingw32.cmake")
set_tests_properties(build.helpers-beside-key PROPERTIES LABELS slow)

# The baseline for any program, built and linked as the tools are.
add_executable(do-nothing support/do_nothing.cpp)
target_link_libraries(do-nothing PRIVATE machine_id_tool_options machine_id_tool_link_options)

# The challenge of the pair the tools are given as the library
# sends it, and of the same pair one bit off.
set(tool_challenge 77)

# No work on refusal; nothing opened or read but the identifier's sources.
# A property of the programs as shipped: the sanitizers' own start-up differs.
if(NOT MACHINE_ID_SANITIZE)
  find_program(STRACE_PROGRAM strace REQUIRED)
  set(syscalls_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_syscalls.py")
  # The sources of each helper's identifier (scripts/check_syscalls.py).
  set(may_open_platform-uuid /etc/machine-id /var/lib/dbus/machine-id /sys/class/dmi/id/product_uuid)
  foreach(tool IN LISTS machine_id_tools)
    add_test(NAME syscalls.${tool} COMMAND ${syscalls_check} tool "${STRACE_PROGRAM}"
      $<TARGET_FILE:machine-id> ${tool_challenge} $<TARGET_FILE:do-nothing> $<TARGET_FILE:${tool}> ${may_open_${tool}})
    set_tests_properties(syscalls.${tool} PROPERTIES LABELS trace)
  endforeach()
  add_test(NAME syscalls.machine-id COMMAND ${syscalls_check} query "${STRACE_PROGRAM}"
    $<TARGET_FILE:machine-id> $<TARGET_FILE:cpu-fingerprint> $<TARGET_FILE:probe-helper>)
  set_tests_properties(syscalls.machine-id PROPERTIES LABELS trace)
  # The check on a log whose refusal makes one call more, left unended: it fails.
  add_test(NAME syscalls.fixture.unended-call COMMAND ${syscalls_check} tool
    "${CMAKE_CURRENT_SOURCE_DIR}/support/fake_strace.sh" $<TARGET_FILE:machine-id> ${tool_challenge}
    $<TARGET_FILE:do-nothing> $<TARGET_FILE:cpu-fingerprint>)
  set_tests_properties(syscalls.fixture.unended-call PROPERTIES LABELS trace PASS_REGULAR_EXPRESSION
    "made other calls than start-up and exit:\n *tool: +\\['execve', 'pause', 'exit_group'\\]")
endif()

# Memory: no error, nothing left allocated. Memcheck cannot follow the C
# library's allocator inside a static program, nor share a process with
# AddressSanitizer: plain dynamic builds only.
if(NOT MACHINE_ID_STATIC AND NOT MACHINE_ID_SANITIZE)
  find_program(VALGRIND_PROGRAM valgrind REQUIRED)
  foreach(tool IN LISTS machine_id_tools)
    add_test(NAME memcheck.${tool} COMMAND ${machine_id_python}
      "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_memcheck.py" "${VALGRIND_PROGRAM}"
      $<TARGET_FILE:machine-id> ${tool_challenge} $<TARGET_FILE:${tool}>)
    set_tests_properties(memcheck.${tool} PROPERTIES LABELS memcheck)
  endforeach()
endif()

# Hardened native programs (scripts/check_elf.py). The tools' compile
# commands are written in any tree (the presets write every target's), at
# the top of the build.
find_program(READELF_PROGRAM NAMES readelf REQUIRED)
set(tool_build_dirs "")
foreach(dir ${machine_id_tools} broken-pipe)
  get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set_property(TARGET ${targets} PROPERTY EXPORT_COMPILE_COMMANDS ON)
  list(APPEND tool_build_dirs "${PROJECT_BINARY_DIR}/${dir}")
endforeach()
set(hardened ${machine_id_tools} machine-id)
foreach(library machine_id_query_shared machine_id_derived_shared)
  if(TARGET ${library})
    list(APPEND hardened ${library})
  endif()
endforeach()
list(TRANSFORM hardened REPLACE "(.+)" "$<TARGET_FILE:\\1>")
machine_id_list_file(hardened_file hardened ${hardened})
machine_id_list_file(canary_file canary platform-uuid elf-fixture-fine elf-fixture-unguarded)
machine_id_list_file(tool_dirs_file tool-build-dirs ${tool_build_dirs})
set(elf_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_elf.py")
add_test(NAME elf.hardening COMMAND ${elf_check} "${hardened_file}" "${canary_file}"
  "${CMAKE_BINARY_DIR}/compile_commands.json" "${tool_dirs_file}")

# The same check on a small program with a buffer (support/elf_fixture.c),
# built as the tools are but for one option: a case's name, its compile
# options, its link option, what the check must say (nothing: it passes).
set(guarded -fstack-protector-strong)
set(elf_fixtures "fine|${guarded}||" "lazy|${guarded}|LINKER:-z,lazy|no full RELRO"
  "executable-stack|${guarded}|LINKER:-z,execstack|executable or missing GNU_STACK"
  "not-pie|${guarded},-fno-pie|-no-pie|not position-independent"
  "unguarded|-fno-stack-protector||no stack protector in a program with a buffer")
foreach(case IN LISTS elf_fixtures)
  machine_id_row("${case}" name compile link expect)
  string(REPLACE "," ";" compile "${compile}")
  set(fixture elf-fixture-${name})
  add_executable(${fixture} support/elf_fixture.c)
  target_compile_options(${fixture} PRIVATE ${compile})
  target_link_options(${fixture} PRIVATE LINKER:-z,noexecstack ${link})
  if(link STREQUAL "-no-pie")  # whatever the compiler's default
    set_target_properties(${fixture} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  endif()
  machine_id_list_file(fixture_file ${fixture} $<TARGET_FILE:${fixture}>)
  add_test(NAME elf.fixture.${name} COMMAND ${elf_check} "${fixture_file}" "${canary_file}")
  if(expect)
    set_tests_properties(elf.fixture.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expect}")
  endif()
endforeach()
# The unguarded program's compile, taken for a tool's.
set_property(TARGET elf-fixture-unguarded PROPERTY EXPORT_COMPILE_COMMANDS ON)
machine_id_list_file(none_file none)
machine_id_list_file(fixture_dirs_file elf-fixture-dirs
  "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/elf-fixture-unguarded.dir")
add_test(NAME elf.fixture.unguarded-compile COMMAND ${elf_check} "${none_file}" "${canary_file}"
  "${CMAKE_BINARY_DIR}/compile_commands.json" "${fixture_dirs_file}")
set_tests_properties(elf.fixture.unguarded-compile PROPERTIES
  PASS_REGULAR_EXPRESSION "elf_fixture.c is compiled without stack protection")

# The sources inside a parent project, with their tests on: every folder the
# tests name is the project's own, not the parent's.
machine_id_script_test(build.subproject-tests scripts/check-subproject-tests.cmake
  "-DGENERATOR=${CMAKE_GENERATOR}" "-DC_COMPILER=${CMAKE_C_COMPILER}"
  "-DCXX_COMPILER=${CMAKE_CXX_COMPILER}")
set_tests_properties(build.subproject-tests PROPERTIES LABELS slow)

# The LLVM finder, against fake installed versions.
machine_id_script_test(build.llvm-finder scripts/llvm-finder.cmake)

# The macOS platform layer, compiled here for its real target: a source
# handed to the script's own compiler, which no target of this tree uses.
include("${PROJECT_SOURCE_DIR}/cmake/llvm-tools.cmake")
add_test(NAME macos.platform-layer
  COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_object.py" "${LLVM_CLANGXX}"
          "${PROJECT_SOURCE_DIR}/platform-uuid/platform_macos.cpp" "${PROJECT_SOURCE_DIR}/platform-uuid"
          "${CMAKE_CURRENT_BINARY_DIR}/platform_macos.o")

# Every source says its licence.
machine_id_script_test(licence.spdx-lines scripts/check-licence.cmake)

# Every C and C++ source as .clang-format has it, by the one clang-format
# whose verdict counts (Debian 12 and 13 both package it).
find_program(MACHINE_ID_CLANG_FORMAT clang-format-19)
machine_id_script_test(format.clang-format scripts/check-format.cmake
  "-DCLANG_FORMAT=${MACHINE_ID_CLANG_FORMAT}")

# The README names what the scripts install.
machine_id_script_test(docs.prerequisites-listed scripts/check-prerequisites-listed.cmake)

# Every Markdown file as it renders, in the sources and in the installed kit;
# the Linux commands the docs give against an unpacked kit, as written; and
# the Markdown check itself on a file of the faults it finds.
set(debian_python "-DPYTHON=${machine_id_python}")
machine_id_script_test(docs.markdown scripts/check-docs.cmake WORK_DIR markdown -DMODE=sources
  ${debian_python})
machine_id_script_test(docs.markdown-kit scripts/check-docs.cmake WORK_DIR markdown-kit NEEDS kit
  -DMODE=kit ${debian_python} "-DBUILD_DIR=${PROJECT_BINARY_DIR}")
machine_id_list_setting(reference REFERENCE $<TARGET_FILE:machine-id> $<TARGET_FILE:cpu-fingerprint>)
machine_id_script_test(docs.kit-commands scripts/check-docs.cmake WORK_DIR kit-commands
  NEEDS kit,archives -DMODE=commands ${debian_python} "-DBUILD_DIR=${PROJECT_BINARY_DIR}" ${reference})
add_test(NAME docs.markdown-faults COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_markdown.py"
  "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/data/markdown/faults.text" --sources)
set_tests_properties(docs.markdown-faults PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "#swallowed: no heading[^\n]*\n[^\n]*no-such-file.md leads to no file\n[^\n]*:8: a fence inside[^\n]*\n[^\n]*:12: a fence inside[^\n]*\n[^\n]*`caller/no_such_file.h` names no file[^\n]*\n[^\n]*:18: a fenced block left open")

# The README's two commands: scripts/test fails, saying why, when a preset
# cannot be configured or built; scripts/run's calls each show a pair and an
# identifier (against the trees scripts/run builds; skipped without them).
# Tests of the scripts, not of this tree's build: the plain build runs them.
if(NOT MACHINE_ID_STATIC AND NOT MACHINE_ID_SANITIZE)
  machine_id_script_test(scripts.test-reports-failures scripts/check-test-script.cmake WORK_DIR test-script
    "-DNODE_DEPS=${MACHINE_ID_NODE_DEPS}")
  add_test(NAME scripts.run-calls COMMAND ${machine_id_python}
    "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_run_script.py" "${PROJECT_SOURCE_DIR}"
    $<TARGET_FILE:machine-id> 6 build/host/machine-id/machine-id
    build/windows-x86/machine-id/machine-id.exe build/windows-x64/machine-id/machine-id.exe
    build/macos-universal/platform-uuid/bin/platform-uuid build/host/tests/macho-runner
    build/macos-universal/tests/macho-runner-arm64/macho-runner-emulated)
  set_tests_properties(scripts.test-reports-failures scripts.run-calls PROPERTIES
    LABELS "slow;scripts" SKIP_RETURN_CODE 77)
  # The same scripts against recording fakes of what they call: quick.
  machine_id_script_test(scripts.with-fakes scripts/check-scripts-with-fakes.cmake WORK_DIR scripts-with-fakes)
  set_tests_properties(scripts.with-fakes PROPERTIES LABELS scripts)
endif()

# What integrators take: the two archives, named apart from the plain host
# build's.
set(other_trees "")
if(MACHINE_ID_STATIC OR MACHINE_ID_SANITIZE)
  machine_id_list_setting(other_trees OTHER_TREES "${MACHINE_ID_HOST_BUILD_DIR}")
endif()
machine_id_archive_holds(${helpers_package}.tar.gz ${machine_id_shipped_tools} ${helpers_docs})
machine_id_archive_holds(${caller_kit_package}.tar.gz
  bin/machine-id ${caller_kit_files} ${caller_kit_export_file})
machine_id_script_test(package.contents scripts/check-package.cmake WORK_DIR package NEEDS archives
  "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DTOP=${helpers_package}" ${other_trees}
  "-DCONTENTS=${machine_id_package_contents}")

# The archives' check on a small project's (tests/data/package-fixture):
# its contents as listed pass; a list lacking a file, or naming one more,
# and a build whose other archive puts a file in ship/ fail.
set(fixture_source "${CMAKE_CURRENT_SOURCE_DIR}/data/package-fixture")
set(fixture_trees "${CMAKE_CURRENT_BINARY_DIR}/package-fixture")
foreach(tree plain extra)
  string(COMPARE EQUAL ${tree} extra extra)
  add_test(NAME package.fixture.${tree}-tree
    COMMAND "${CMAKE_COMMAND}" -S "${fixture_source}" -B "${fixture_trees}/${tree}"
            -G "${CMAKE_GENERATOR}" -DEXTRA=${extra})
  set_tests_properties(package.fixture.${tree}-tree PROPERTIES FIXTURES_SETUP package-fixture)
endforeach()
# A case: its name, the tree, the contents' lines (comma-separated) and
# what the check must say (nothing: it passes).
set(helpers "fixture.tar.gz ship/README.txt,fixture.tar.gz ship/LICENSE")
set(guide "fixture-kit.tar.gz guide.md")
set(fixture_cases
  "fine|plain|${helpers},${guide}|"
  "lacking|plain|fixture.tar.gz ship/README.txt,${guide}|fixture.tar.gz holds"
  "one-more|plain|${helpers},${guide},fixture-kit.tar.gz NEWS|fixture-kit.tar.gz holds"
  "unshipped|extra|${helpers},${guide},fixture-kit.tar.gz ship/extra.txt|ship holds what is not to be shipped: extra.txt")
foreach(case IN LISTS fixture_cases)
  machine_id_row("${case}" name tree contents expect)
  set(contents_file "${fixture_trees}/${name}-contents.txt")
  string(REPLACE "," "\n" contents "${contents}")
  file(WRITE "${contents_file}" "${contents}\n")
  set(settings package.fixture.${name} scripts/check-package.cmake WORK_DIR package-fixture-${name}
    "-DBUILD_DIR=${fixture_trees}/${tree}" -DTOP=fixture "-DCONTENTS=${contents_file}")
  if(expect)
    machine_id_script_fails(${settings} EXPECT "${expect}")
  else()
    machine_id_script_test(${settings})
  endif()
  set_tests_properties(package.fixture.${name} PROPERTIES FIXTURES_REQUIRED package-fixture)
endforeach()

# The sources check: every source of a folder in a list of its own, and
# every listed source there.
set(generator "-DGENERATOR=${CMAKE_GENERATOR}")
set(space "[ \n]+")  # where CMake may break the message's line
machine_id_script_test(build.source-lists scripts/source-lists.cmake ${generator} -DCASE=listed)
machine_id_script_fails(build.source-lists.unlisted scripts/source-lists.cmake
  WORK_DIR source-lists-unlisted ${generator} -DCASE=unlisted
  EXPECT "c\\.s${space}is${space}in${space}no${space}source${space}list")
machine_id_script_fails(build.source-lists.missing scripts/source-lists.cmake
  WORK_DIR source-lists-missing ${generator} -DCASE=missing
  EXPECT "names${space}gone\\.c,${space}which${space}is${space}not${space}there")

# No two presets' archives share a name.
machine_id_script_test(package.names scripts/package-names.cmake)

# The probe: a helper that reports how it was started.
add_executable(probe-helper support/probe_linux.c)

include(library/library.cmake)

# A program of its own with the names the library's internals once had: it
# links, none of its functions is called, and its challenges are fresh.
add_executable(old-names-test support/old_names.c)
target_link_libraries(old-names-test PRIVATE machine_id_query machine_id_caller_c_options)
add_test(NAME query.old-names COMMAND old-names-test $<TARGET_FILE:cpu-fingerprint>)

# Plug-ins and the shared libraries in a host's process.
set(plugin_helper $<TARGET_FILE:cpu-fingerprint>)
set(plugin_helper_name cpu-fingerprint)
set(plugin_decoy $<TARGET_FILE:probe-helper>)
set(plugin_reference $<TARGET_FILE:machine-id> $<TARGET_FILE:cpu-fingerprint>)
include(plugins/plugins.cmake)

# The library's external names are its own.
add_test(NAME symbols.library COMMAND ${machine_id_symbols_check}
  $<TARGET_FILE:machine_id_query> $<TARGET_FILE:machine_id_derived>)
# The check itself, on a library with a name whose prefix is not at its start:
# that name alone is named.
add_library(unprefixed-names STATIC support/unprefixed_names.c)
add_test(NAME symbols.unprefixed-named COMMAND ${machine_id_symbols_check} $<TARGET_FILE:unprefixed-names>)
set_tests_properties(symbols.unprefixed-named PROPERTIES
  PASS_REGULAR_EXPRESSION "without the machine_id_ prefix:\n  - counted_machine_id_calls\n$")

# A key given at run time over the tests' table of keys: its band and
# refusal as configure has them, and the fresh challenge behind a fake
# random source.
add_executable(key-test unit/key_test.cpp "${PROJECT_SOURCE_DIR}/caller/fresh_challenge.c"
  support/fake_random.cpp)
target_include_directories(key-test PRIVATE "${machine_id_test_keys_dir}" support
  "${PROJECT_SOURCE_DIR}/caller" "${PROJECT_SOURCE_DIR}/handshake" "${PROJECT_BINARY_DIR}/caller/include")
target_link_libraries(key-test PRIVATE GTest::gtest_main)
gtest_discover_tests(key-test DISCOVERY_MODE PRE_TEST)

# machine-id with a random source that always fails.
add_executable(machine-id-no-random support/failing_random.c)
target_link_libraries(machine-id-no-random PRIVATE machine_id_command machine_id_derived machine_id_query)
# machine-id whose crypto always fails.
add_executable(machine-id-no-crypto support/failing_crypto.c)
target_link_libraries(machine-id-no-crypto PRIVATE machine_id_command machine_id_derived machine_id_query)

# The machine-id command, as scripts call it.
machine_id_python_test(machine-id.native scripts/check_machine_id.py
  --no-random $<TARGET_FILE:machine-id-no-random> --no-crypto $<TARGET_FILE:machine-id-no-crypto>
  "${CMAKE_CURRENT_BINARY_DIR}/machine-id-native" $<TARGET_FILE:cpu-fingerprint>
  $<TARGET_FILE:probe-helper> ${PROJECT_VERSION} ${machine_id_test_key}
  --reference $<TARGET_FILE:machine-id> $<TARGET_FILE:cpu-fingerprint> --command $<TARGET_FILE:machine-id>)

# machine-id --help's exit statuses agree with the header that defines them.
machine_id_python_test(machine-id.help-statuses scripts/check_help_statuses.py
  "${PROJECT_SOURCE_DIR}/caller/machine_id_query.h" $<TARGET_FILE:machine-id>)

# The Mach-O runner, through which the macOS build's tests run its x86-64
# slice: its shims are GNUstep Base for Foundation, GCC's runtime for libobjc.
# The macOS tree builds the same runner for aarch64 for the arm64 slice.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  enable_language(ASM)
  find_library(GNUSTEP_BASE_LIBRARY gnustep-base PATHS /usr/lib REQUIRED)
  find_library(OBJC_RUNTIME_LIBRARY NAMES objc libobjc.so.4 REQUIRED)
  include(macos/runner.cmake)
  add_macho_runner(macho-runner "${GNUSTEP_BASE_LIBRARY}" "${OBJC_RUNTIME_LIBRARY}")
endif()
