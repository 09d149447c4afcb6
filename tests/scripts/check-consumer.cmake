# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# An integrator's program (tests/consumer/consumer.c) built the way build
# systems take the kit, then run against the real helper: it must
# print what machine-id prints.
#   find-package: the installed kit, moved elsewhere, found by find_package
#   pkg-config:   the same, compiled with what pkg-config gives
#   subproject:   the sources through add_subdirectory with GoogleTest made
#                 unavailable; nothing of the tests may be built or registered,
#                 nothing installed unless asked for, no unprefixed cache
#                 entry made; the helpers beside the consumer, started by name
#   targets-only: the installed kit's package alone, for a kit that cannot be
#                 built against here; its targets must name the kit's files
#   -DMODE= -DSOURCE_DIR= -DBUILD_DIR=this tree -DWORK_DIR=scratch folder
#   -DGENERATOR= -DC_COMPILER= [-DPKG_CONFIG=] -DHELPER=helper for the kits
#   -DREFERENCE=the command (a list) that prints the identifier -DKEY=first,multiplier,second,addend
#   -DSUBPROJECT_PROGRAMS=what the subproject must build (a list), -DSUBPROJECT_HELPER=the one it tries
#   For a cross-built kit: [-DTOOLCHAIN=file] [-DEMULATOR=program (a list)] [-DSUFFIX=.exe]
#   [-DWINDOWS_PATHS=ON: name the helper by its Windows path, Z: being Wine's /]
#   [-DX86_BUILD_DIR=: a 64-bit Windows subproject's tree of the 32-bit helper]
set(consumer_dir "${SOURCE_DIR}/tests/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")

set(build "${WORK_DIR}/build")
if(MODE STREQUAL "find-package")
  installed_kit(kit)
  kit_find_options("${kit}" where)
  run("configuring the consumer" "${CMAKE_COMMAND}" -S "${consumer_dir}/find-package" -B "${build}"
      -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release ${where})
  run("building the consumer" "${CMAKE_COMMAND}" --build "${build}")
  # Found there, and nowhere else.
  file(STRINGS "${build}/CMakeCache.txt" found REGEX "^machine_id_query_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" found "${found}")
  if(NOT found STREQUAL "${kit}/lib/cmake/machine_id_query")
    message(FATAL_ERROR "the package was found elsewhere: ${found}")
  endif()
  set(consumer "${build}/consumer${SUFFIX}")
  set(helper "${HELPER}")
elseif(MODE STREQUAL "pkg-config")
  installed_kit(kit)
  compile_with_pkg_config(machine_id_query "${consumer_dir}/consumer.c" "${build}/consumer${SUFFIX}"
    ENV "PKG_CONFIG_LIBDIR=${kit}/lib/pkgconfig" --unset=PKG_CONFIG_PATH)
  set(consumer "${build}/consumer${SUFFIX}")
  set(helper "${HELPER}")
elseif(MODE STREQUAL "subproject")
  key_options(key_options)
  set(where "-DCMAKE_C_COMPILER=${C_COMPILER}")
  if(TOOLCHAIN)
    set(where "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  endif()
  if(X86_BUILD_DIR)
    list(APPEND key_options "-DMACHINE_ID_X86_BUILD_DIR=${X86_BUILD_DIR}")
  endif()
  run("configuring the consumer" "${CMAKE_COMMAND}" -S "${consumer_dir}/subproject" -B "${build}"
      -G "${GENERATOR}" ${where} -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
      "-DMACHINE_ID_SOURCE_DIR=${SOURCE_DIR}" ${key_options})
  run("building the consumer" "${CMAKE_COMMAND}" --build "${build}")

  # Its cache: what the parent alone makes, and MACHINE_ID_ settings and the
  # key's besides; CMake's own (its modules' too) and project()'s aside.
  run("configuring the consumer alone" "${CMAKE_COMMAND}" -S "${consumer_dir}/subproject"
      -B "${WORK_DIR}/alone" -G "${GENERATOR}" ${where} -DBUILD_TESTING=ON
      -DMACHINE_ID_SOURCE_DIR=)
  foreach(tree alone build)
    file(STRINGS "${WORK_DIR}/${tree}/CMakeCache.txt" entries REGEX "^[A-Za-z_][^:=]*:")
    list(TRANSFORM entries REPLACE ":.*$" "")
    list(FILTER entries EXCLUDE REGEX "^(_?CMAKE_|_GNUInstallDirs_|machine-id-helpers_)")
    set(entries_${tree} ${entries})
  endforeach()
  list(REMOVE_ITEM entries_build ${entries_alone})
  list(FILTER entries_build EXCLUDE REGEX "^(MACHINE_ID_|HANDSHAKE_(FIRST_MASK|MULTIPLIER|SECOND_MASK|ADDEND)$)")
  if(entries_build)
    message(FATAL_ERROR "the subproject put unprefixed entries in the parent's cache: ${entries_build}")
  endif()

  # Built: the helpers and machine-id, and no test program of ours. A
  # program is an ELF, Mach-O or PE file outside CMake's object folders.
  set(ours "${build}/machine-id-helpers")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ours}" "${ours}/*")
  set(programs "")
  foreach(f IN LISTS files)
    if(f MATCHES "(^|/)CMakeFiles/")
      continue()
    endif()
    file(READ "${ours}/${f}" magic LIMIT 4 HEX)
    if(magic MATCHES "^(7f454c46|cffaedfe|cafebabe|4d5a....)$")
      list(APPEND programs "${f}")
    endif()
  endforeach()
  list(SORT programs)
  set(expected ${SUBPROJECT_PROGRAMS})
  if(NOT programs STREQUAL expected)
    message(FATAL_ERROR "the subproject built [${programs}], not [${expected}]")
  endif()
  # Beside the consumer: each helper built, or the 32-bit one named.
  set(helpers "")
  foreach(program IN LISTS expected)
    get_filename_component(name "${program}" NAME)
    if(NOT name MATCHES "^machine-id")
      list(APPEND helpers "${name}")
    endif()
  endforeach()
  set(beside ${helpers})
  if(X86_BUILD_DIR)
    list(APPEND beside cpu-fingerprint.exe)
  endif()
  foreach(name IN LISTS beside)
    if(NOT EXISTS "${build}/${name}")
      message(FATAL_ERROR "${name} is not beside the consumer's program")
    endif()
  endforeach()
  # Registered: the consumer's own test alone.
  file(GLOB_RECURSE testfiles "${build}/CTestTestfile.cmake")
  set(registered "")
  foreach(testfile IN LISTS testfiles)
    file(STRINGS "${testfile}" entries REGEX "^add_test\\(")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^add_test\\((\\[=*\\[)?([^] ]+).*" "\\2" entry "${entry}")
      list(APPEND registered "${entry}")
    endforeach()
  endforeach()
  if(NOT registered STREQUAL "consumer.own-test")
    message(FATAL_ERROR "tests registered in the consumer's tree: [${registered}], not its own alone")
  endif()
  # Installed, the consumer alone, unless the helpers are asked for: then
  # the helpers built beside it, with their licence and README.
  set(helpers_docs share/doc/machine-id-helpers/LICENSE share/doc/machine-id-helpers/README.txt)
  foreach(ask OFF ON)
    run("configuring the consumer with MACHINE_ID_INSTALL_HELPERS=${ask}" "${CMAKE_COMMAND}"
        -S "${consumer_dir}/subproject" -B "${build}" -DMACHINE_ID_INSTALL_HELPERS=${ask})
    run("installing the consumer" "${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK_DIR}/installed-${ask}")
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/installed-${ask}"
      "${WORK_DIR}/installed-${ask}/*")
    set(expected bin/consumer${SUFFIX})
    if(ask)
      foreach(name IN LISTS beside)
        list(APPEND expected bin/${name})
      endforeach()
      list(APPEND expected ${helpers_docs})
    endif()
    list(SORT installed)
    list(SORT expected)
    if(NOT installed STREQUAL expected)
      message(FATAL_ERROR "installed with MACHINE_ID_INSTALL_HELPERS=${ask}: [${installed}], not [${expected}]")
    endif()
  endforeach()
  # A 64-bit Windows parent installs the 32-bit tree's helper only if that
  # tree holds its key: one of another key stops configure, saying so.
  if(X86_BUILD_DIR)
    set(other "${WORK_DIR}/x86-of-another-key")
    file(READ "${X86_BUILD_DIR}/CMakeCache.txt" cache)
    string(REGEX REPLACE "(\nHANDSHAKE_ADDEND:[A-Z]+=[^\n]*)" "\\10" cache "${cache}")
    file(WRITE "${other}/CMakeCache.txt" "${cache}")
    file(COPY "${X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe" DESTINATION "${other}/cpu-fingerprint")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${consumer_dir}/subproject" -B "${build}"
                            -DMACHINE_ID_INSTALL_HELPERS=ON "-DMACHINE_ID_X86_BUILD_DIR=${other}"
      OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
    string(REGEX REPLACE "[ \n]+" " " said "${out}")
    if(NOT failed OR NOT said MATCHES "MACHINE_ID_INSTALL_HELPERS: the 32-bit helper's tree [^ ]+ has another key")
      message(FATAL_ERROR "a 32-bit helper of another key was taken for install:\n${out}")
    endif()
    run("configuring the consumer back" "${CMAKE_COMMAND}" -S "${consumer_dir}/subproject" -B "${build}"
        -DMACHINE_ID_INSTALL_HELPERS=OFF "-DMACHINE_ID_X86_BUILD_DIR=${X86_BUILD_DIR}")
  endif()
  # Named bare: the copy beside the consumer is the one started.
  set(consumer "${build}/consumer${SUFFIX}")
  get_filename_component(helper "${SUBPROJECT_HELPER}" NAME)
elseif(MODE STREQUAL "targets-only")
  installed_kit(kit)
  run("configuring against the kit" "${CMAKE_COMMAND}" -S "${consumer_dir}/targets-only"
      -B "${build}" "-DCMAKE_PREFIX_PATH=${kit}")
  message(STATUS "the kit's package names its own files")
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
else()
  message(FATAL_ERROR "MODE must be find-package, pkg-config, subproject or targets-only, not '${MODE}'")
endif()

# The consumer reads what machine-id reads.
execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE identifier RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR identifier STREQUAL "")
  message(FATAL_ERROR "the reference gave nothing (status ${status})")
endif()
if(WINDOWS_PATHS AND helper MATCHES "/")
  string(REPLACE "/" "\\" helper "Z:${helper}")
endif()
execute_process(COMMAND ${EMULATOR} "${consumer}" "${helper}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
string(REPLACE "\r\n" "\n" out "${out}")  # a Windows program's text-mode line ending
if(NOT status EQUAL 0 OR NOT out STREQUAL identifier OR NOT err STREQUAL "")
  message(FATAL_ERROR "consumer ${helper}: status ${status}, stdout [${out}], stderr [${err}]; "
                      "expected 0, [${identifier}], []")
endif()
message(STATUS "${MODE}: the consumer reads ${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
