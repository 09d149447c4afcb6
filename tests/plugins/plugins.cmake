# SPDX-License-Identifier: MIT
# The caller's libraries in a host that is not one C program of ours: a host
# that loads plug-ins from folders of their own (dlopen; LoadLibraryW), each
# of which finds the helper beside itself; two plug-ins of two keys in one
# process; and what each shared library and plug-in exports. Included by
# host.cmake, windows.cmake and windows-x64.cmake, after the tree's Wine
# fixture (wine_env) where there is one.
#   plugin_helper: the helper the plug-ins start, as built; plugin_helper_name:
#   the bare name they give; plugin_decoy: a program put beside the host under
#   that name, which must not be the one started; plugin_reference: the
#   command, comma-separated, that prints the helper's identifier.

set(plugin_dir "${CMAKE_CURRENT_LIST_DIR}")
if(WIN32)
  set(plugin_export "__declspec(dllexport)")
  set(plugin_host_platform plugin_host_windows.c)
else()
  set(plugin_export "")  # default visibility, as a plug-in's author leaves it
  set(plugin_host_platform plugin_host_posix.c)
endif()

add_executable(plugin-host "${plugin_dir}/plugin_host.c" "${plugin_dir}/${plugin_host_platform}")
target_link_libraries(plugin-host PRIVATE machine_id_caller ${CMAKE_DL_LIBS})  # the tree's key
if(WIN32)
  target_link_options(plugin-host PRIVATE -static)
endif()

# A plug-in (plugin.c) of the name name, linking library.
function(machine_id_test_plugin name library)
  add_library(${name} MODULE "${plugin_dir}/plugin.c")
  target_link_libraries(${name} PRIVATE ${library})
  target_compile_definitions(${name} PRIVATE "PLUGIN_EXPORT=${plugin_export}")
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  else()
    # The shared library it links is found beside it, nowhere else.
    set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
machine_id_test_plugin(plugin-static machine_id_query)

# What each file exports: the shared libraries their API exactly, a
# plug-in that links the static kit its own entry point and no name of the
# library's.
if(WIN32)
  # LLVM's reader, whose listing of an export table is the same in every
  # version, where binutils' objdump changed its layout (Debian 13).
  include("${PROJECT_SOURCE_DIR}/cmake/llvm-tools.cmake")
  get_property(llvm_dir GLOBAL PROPERTY MACHINE_ID_LLVM_TOOLS_DIR)
  set(export_format pe)
  set(export_tool "${llvm_dir}/llvm-readobj")
else()
  set(export_format elf)
  set(export_tool "${CMAKE_NM}")
endif()
set(export_checks "plugin-static=plugin_query_beside")
if(TARGET machine_id_query_shared)
  get_target_property(query_names machine_id_query_shared MACHINE_ID_EXPORTS)
  get_target_property(derived_names machine_id_derived_shared MACHINE_ID_EXPORTS)
  list(JOIN query_names "," query_names)
  list(JOIN derived_names "," derived_names)
  list(APPEND export_checks "machine_id_query_shared=${query_names}"
    "machine_id_derived_shared=${derived_names}")
  # Those lists are the headers' functions.
  machine_id_script_test(exports.header-functions scripts/check-header-exports.cmake
    "-DHEADERS=${PROJECT_SOURCE_DIR}/caller/machine_id_query.h,${PROJECT_SOURCE_DIR}/caller/machine_id_derived.h"
    "-DEXPORTS=${query_names}|${derived_names}" "-DWINDOWS=${WIN32}")
endif()
foreach(check IN LISTS export_checks)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${check}")
  set(file_target "${CMAKE_MATCH_1}")
  set(names "${CMAKE_MATCH_2}")
  set(soname "")
  if(file_target MATCHES "_shared$" AND NOT WIN32)
    set(soname "-DSONAME=$<TARGET_SONAME_FILE_NAME:${file_target}>")
  endif()
  machine_id_script_test(exports.${file_target} scripts/check-exports.cmake
    -DFORMAT=${export_format} "-DTOOL=${export_tool}" "-DREADELF=${READELF_PROGRAM}"
    "-DFILE=$<TARGET_FILE:${file_target}>" "-DEXPECTED=${names}" ${soname})
endforeach()

# Each way a host loads the library's code, a folder of its own each: the
# module, its helper under the bare name (and what else lies beside it), and
# what the module's call must print ("@reference": the identifier the
# reference command reads); check-plugins.cmake says the form.
set(plugin_cases "static=$<TARGET_FILE:plugin-static>|${plugin_helper}|0 @reference")
if(TARGET machine_id_query_shared)
  # The shared library itself, as a foreign-function interface loads it.
  list(APPEND plugin_cases
    "shared-library=$<TARGET_FILE:machine_id_query_shared>|${plugin_helper}|0 @reference")
  if(NOT WIN32)
    # A plug-in linking the shared library, which lies beside it.
    machine_id_test_plugin(plugin-shared machine_id_query_shared)
    list(APPEND plugin_cases
      "plugin-of-shared=$<TARGET_FILE:plugin-shared>|${plugin_helper}+$<TARGET_SONAME_FILE:machine_id_query_shared>|0 @reference")
  endif()
endif()
if(WIN32)
  set(plugin_where -DWINDOWS_PATHS=ON "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  set(fixtures wine host-key)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND fixtures x86-key)
  endif()
else()
  set(plugin_where "")
endif()
foreach(case IN LISTS plugin_cases)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${case}")
  set(case_name "${CMAKE_MATCH_1}")
  machine_id_script_test(plugins.${case_name} scripts/check-plugins.cmake
    WORK_DIR plugins-${case_name} "-DHOST=$<TARGET_FILE:plugin-host>" -DMODE=local
    "-DHELPER_NAME=${plugin_helper_name}" "-DDECOY=${plugin_decoy}" "-DMODULES=${CMAKE_MATCH_2}"
    "-DREFERENCE=${plugin_reference}" ${plugin_where})
  if(WIN32)
    set_tests_properties(plugins.${case_name} PROPERTIES
      FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
  endif()
endforeach()

# A bare name that does not fit beside the module is a bad argument (7),
# whatever the module's folder.
string(REPEAT "x" 4090 long_name)  # converts on Windows; with any folder, too long
set(plugin_file "$<TARGET_FILE:plugin-static>")
if(WIN32)
  set(plugin_file "Z:${plugin_file}")
endif()
add_test(NAME plugins.name-does-not-fit COMMAND plugin-host local ${long_name} "${plugin_file}")
set_tests_properties(plugins.name-does-not-fit PROPERTIES PASS_REGULAR_EXPRESSION "^7 \r?\n$")
if(WIN32)
  set_tests_properties(plugins.name-does-not-fit PROPERTIES
    FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
endif()

# Stand-in helpers that answer one key alone: the tree's, and the example key.
add_executable(keyed-helper-tree "${plugin_dir}/keyed_helper.c")
target_link_libraries(keyed-helper-tree PRIVATE machine_id_caller)
target_compile_definitions(keyed-helper-tree PRIVATE KEY_NAME="tree")
add_executable(keyed-helper-other "${plugin_dir}/keyed_helper.c")
target_include_directories(keyed-helper-other BEFORE PRIVATE "${CMAKE_BINARY_DIR}/tests/keys/example")
target_link_libraries(keyed-helper-other PRIVATE machine_id_caller)
target_compile_definitions(keyed-helper-other PRIVATE KEY_NAME="other")
if(WIN32)
  target_link_options(keyed-helper-tree PRIVATE -static)
  target_link_options(keyed-helper-other PRIVATE -static)
endif()

# One process, one shared library, two keys given at run time: each keyed
# helper answers its own key, and refuses the other.
if(TARGET machine_id_query_shared)
  add_executable(two-keys "${plugin_dir}/two_keys.c")
  target_link_libraries(two-keys PRIVATE machine_id_query_shared)
  set(two_keys_helpers "$<TARGET_FILE:keyed-helper-tree>" "$<TARGET_FILE:keyed-helper-other>")
  if(WIN32)
    # The DLL beside the program, where Windows looks first.
    target_link_options(two-keys PRIVATE -static)
    add_custom_command(TARGET two-keys POST_BUILD COMMAND "${CMAKE_COMMAND}" -E copy_if_different
      "$<TARGET_FILE:machine_id_query_shared>" "$<TARGET_FILE_DIR:two-keys>")
    list(TRANSFORM two_keys_helpers PREPEND "Z:")
  endif()
  list(GET two_keys_helpers 0 tree_helper)
  list(GET two_keys_helpers 1 other_helper)
  add_test(NAME plugins.two-keys.one-shared-library
    COMMAND two-keys "${machine_id_test_key}" "${tree_helper}" "${machine_id_key_example}"
            "${other_helper}")
  set_tests_properties(plugins.two-keys.one-shared-library PROPERTIES PASS_REGULAR_EXPRESSION
    "^A A 0 identifier of tree\r?\nA B 1 \r?\nB A 1 \r?\nB B 0 identifier of other\r?\n$")
  if(WIN32)
    set_tests_properties(plugins.two-keys.one-shared-library PROPERTIES
      FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
  endif()
endif()

if(WIN32)
  return()  # a DLL's calls bind inside it; what follows is the dynamic loader's
endif()

# A module loaded by a relative path is not looked beside: its folder would
# be found from a working directory that may have changed since.
machine_id_script_test(plugins.relative-path scripts/check-plugins.cmake
  WORK_DIR plugins-relative-path "-DHOST=$<TARGET_FILE:plugin-host>" -DMODE=local -DRELATIVE=ON
  "-DHELPER_NAME=${plugin_helper_name}" "-DDECOY=${plugin_decoy}"
  "-DMODULES=$<TARGET_FILE:plugin-static>|${plugin_helper}|2")

# Two plug-ins, each with a key of its own compiled in (the tree's, and
# the example key of keys/example) and linking the one key-free static
# library, beside a helper of that key alone, loaded into one host local and
# global, in both orders: each reads its own helper's answer.
set(other_key_dir "${CMAKE_BINARY_DIR}/tests/keys/example")
machine_id_test_plugin(plugin-tree-key machine_id_query)
machine_id_test_plugin(plugin-other-key machine_id_query)
target_include_directories(plugin-other-key BEFORE PRIVATE "${other_key_dir}")
set(tree_plugin "$<TARGET_FILE:plugin-tree-key>|$<TARGET_FILE:keyed-helper-tree>|0 identifier of tree")
set(other_plugin "$<TARGET_FILE:plugin-other-key>|$<TARGET_FILE:keyed-helper-other>|0 identifier of other")
foreach(mode local global)
  foreach(order IN ITEMS tree-first other-first)
    if(order STREQUAL "tree-first")
      set(modules "${tree_plugin}^${other_plugin}")
    else()
      set(modules "${other_plugin}^${tree_plugin}")
    endif()
    machine_id_script_test(plugins.two-keys.${mode}.${order} scripts/check-plugins.cmake
      WORK_DIR plugins-two-keys-${mode}-${order} "-DHOST=$<TARGET_FILE:plugin-host>" -DMODE=${mode}
      -DHELPER_NAME=keyed-helper "-DDECOY=${plugin_decoy}" "-DMODULES=${modules}")
  endforeach()
endforeach()

# The installed kit's shared libraries, linked by an integrator's project
# (a sanitize tree's link only with the sanitizers' runtime).
if(TARGET machine_id_query_shared AND MACHINE_ID_INSTALL_KIT AND NOT MACHINE_ID_SANITIZE)
  machine_id_script_test(kit.shared scripts/check-shared-kit.cmake
    "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DGENERATOR=${CMAKE_GENERATOR}"
    "-DC_COMPILER=${CMAKE_C_COMPILER}" "-DREADELF=${READELF_PROGRAM}"
    "-DHELPER=$<TARGET_FILE:cpu-fingerprint>" "-DMACHINE_ID=$<TARGET_FILE:machine-id>"
    -DAPP_ID=com.example.kit-shared)
  set_tests_properties(kit.shared PROPERTIES LABELS slow)
endif()

# Python, a host integrators use, through ctypes: the sanitizers' runtime
# cannot be loaded into an interpreter that was started without it.
if(TARGET machine_id_query_shared AND NOT MACHINE_ID_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME plugins.python-ctypes
    COMMAND "${Python3_EXECUTABLE}" "${plugin_dir}/ctypes_host.py"
            "$<TARGET_SONAME_FILE:machine_id_query_shared>"
            "$<TARGET_SONAME_FILE:machine_id_derived_shared>" "$<TARGET_FILE:cpu-fingerprint>"
            "$<TARGET_FILE:machine-id>" "${PROJECT_VERSION}"
            "${CMAKE_CURRENT_BINARY_DIR}/plugins-python-ctypes" "${machine_id_test_key}")
endif()
