# SPDX-License-Identifier: MIT
# The libraries in a host that is not one C program of ours: a host
# that loads plug-ins from folders of their own (dlopen; LoadLibraryW), each
# of which finds the helper beside itself; two plug-ins of two keys in one
# process; and what each shared library and plug-in exports. Included by
# host.cmake, windows.cmake and windows-x64.cmake, after the tree's Wine
# fixture (wine_env) where there is one.
#   plugin_helper: the helper the plug-ins start, as built; plugin_helper_name:
#   the bare name they give; plugin_decoy: a program put beside the host under
#   that name, which must not be the one started; plugin_reference: the
#   command (a list) that prints the helper's identifier.

set(plugin_dir "${CMAKE_CURRENT_LIST_DIR}")
# Modules loaded by a host (scripts/check_plugins.py): a scratch folder,
# the host, the mode, the bare name, the decoy, the options, then
# "--module file line helper [beside...]" for each module.
set(plugins_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_plugins.py")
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

# A plug-in of the name name, linking library: plugin.c, or the source given
# after library.
function(machine_id_test_plugin name library)
  set(source "${plugin_dir}/plugin.c")
  if(ARGC GREATER 2)
    set(source "${ARGV2}")
  endif()
  add_library(${name} MODULE "${source}")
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

# What each file exports (scripts/check_exports.py, its names as the
# target's MACHINE_ID_EXPORTS): the shared libraries their API exactly, a
# plug-in that links the static kit its own entry point and no name of the
# library's.
set_target_properties(plugin-static PROPERTIES MACHINE_ID_EXPORTS plugin_query_beside)
set(export_targets plugin-static)
if(TARGET machine_id_query_shared)
  list(APPEND export_targets machine_id_query_shared machine_id_derived_shared)
  # Those lists are the headers' functions (scripts/check_header_exports.py).
  set(libraries "")
  foreach(library machine_id_query machine_id_derived)
    get_target_property(names ${library}_shared MACHINE_ID_EXPORTS)
    list(APPEND libraries --library "${PROJECT_SOURCE_DIR}/caller/${library}.h" ${names})
  endforeach()
  if(WIN32)
    list(PREPEND libraries --windows)
  endif()
  machine_id_python_test(exports.header-functions scripts/check_header_exports.py ${libraries})
endif()
foreach(file_target IN LISTS export_targets)
  get_target_property(names ${file_target} MACHINE_ID_EXPORTS)
  set(soname "")
  if(file_target MATCHES "_shared$" AND NOT WIN32)
    set(soname --soname $<TARGET_SONAME_FILE_NAME:${file_target}>)
  endif()
  add_test(NAME exports.${file_target}
    COMMAND ${machine_id_exports_check} ${soname} $<TARGET_FILE:${file_target}> ${names})
endforeach()

# The export check on a library that exports machine_id_fixture_a,
# machine_id_fixture_b and helper_x under its SONAME: those three pass; one
# more of the prefix, one without it, one lacking or another SONAME fail. A
# case: the check's arguments after the file, then what it must say.
if(NOT WIN32)
  add_library(exports-fixture SHARED plugins/exports_fixture.c)
  set(fixture_names machine_id_fixture_a machine_id_fixture_b helper_x)
  add_test(NAME exports.fixture COMMAND ${machine_id_exports_check}
    --soname $<TARGET_SONAME_FILE_NAME:exports-fixture> $<TARGET_FILE:exports-fixture> ${fixture_names})
  set(exports_prefixed-extra machine_id_fixture_a helper_x "besides: machine_id_fixture_b;")
  set(exports_unprefixed-extra machine_id_fixture_a machine_id_fixture_b "besides: helper_x;")
  set(exports_lacking ${fixture_names} machine_id_fixture_c "lacks: machine_id_fixture_c")
  set(exports_other-soname --soname libother.so ${fixture_names} "has not the SONAME libother.so")
  foreach(case prefixed-extra unprefixed-extra lacking other-soname)
    set(arguments ${exports_${case}})
    list(POP_BACK arguments expect)
    add_test(NAME exports.fixture.${case}
      COMMAND ${machine_id_exports_check} $<TARGET_FILE:exports-fixture> ${arguments})
    set_tests_properties(exports.fixture.${case} PROPERTIES
      PASS_REGULAR_EXPRESSION "does not export exactly[^\n]*:\n.*${expect}")
  endforeach()
endif()

# Each way a host loads the library's code, a folder of its own each: a
# case's name, the module, what its call must print ("@reference": the
# identifier the reference command reads), and what lies beside it but its
# helper under the bare name.
set(plugin_cases "static|$<TARGET_FILE:plugin-static>|0 @reference|")
if(WIN32)
  # Its author's names in UTF-16: the wide form looks beside the plug-in too.
  machine_id_test_plugin(plugin-static-wide machine_id_query "${plugin_dir}/plugin_wide_windows.c")
  list(APPEND plugin_cases "static-wide|$<TARGET_FILE:plugin-static-wide>|0 @reference|")
endif()
if(TARGET machine_id_query_shared)
  # The shared library itself, as a foreign-function interface loads it.
  list(APPEND plugin_cases "shared-library|$<TARGET_FILE:machine_id_query_shared>|0 @reference|")
  if(NOT WIN32)
    # A plug-in linking the shared library, which lies beside it.
    machine_id_test_plugin(plugin-shared machine_id_query_shared)
    list(APPEND plugin_cases
      "plugin-of-shared|$<TARGET_FILE:plugin-shared>|0 @reference|$<TARGET_SONAME_FILE:machine_id_query_shared>")
  endif()
endif()
if(WIN32)
  set(plugin_where --windows-paths --emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(fixtures wine host-key)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND fixtures x86-key)
  endif()
else()
  set(plugin_where "")
endif()
foreach(case IN LISTS plugin_cases)
  machine_id_row("${case}" case_name module line beside)
  add_test(NAME plugins.${case_name} COMMAND ${plugins_check}
    "${CMAKE_CURRENT_BINARY_DIR}/plugins-${case_name}" $<TARGET_FILE:plugin-host> local
    ${plugin_helper_name} ${plugin_decoy} ${plugin_where} --reference ${plugin_reference}
    --module ${module} "${line}" ${plugin_helper} ${beside})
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

# Fake helpers that answer one key alone: the tree's, and the example key.
add_executable(keyed-helper-tree "${plugin_dir}/keyed_helper.c")
target_link_libraries(keyed-helper-tree PRIVATE machine_id_caller)
target_compile_definitions(keyed-helper-tree PRIVATE KEY_NAME="tree")
add_executable(keyed-helper-other "${plugin_dir}/keyed_helper.c")
target_include_directories(keyed-helper-other BEFORE PRIVATE "${machine_id_test_keys_dir}/example")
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
  # The paths the lookup learns, in rooms they fill exactly, and what the
  # public calls tell of where a bare name leads.
  add_executable(module-path-check "${plugin_dir}/module_path_check_windows.c"
    "${plugin_dir}/../support/self_check.c")
  target_include_directories(module-path-check PRIVATE "${plugin_dir}/../support")
  target_link_libraries(module-path-check PRIVATE machine_id_query)
  target_link_options(module-path-check PRIVATE -static -municode)
  add_test(NAME lookup.paths-fill-the-room COMMAND module-path-check)
  set_tests_properties(lookup.paths-fill-the-room PROPERTIES
    FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
  return()  # a DLL's calls bind inside it; what follows is the dynamic loader's
endif()

# A module loaded by a relative path is not looked beside: its folder would
# be found from a working directory that may have changed since.
add_test(NAME plugins.relative-path COMMAND ${plugins_check} --relative
  "${CMAKE_CURRENT_BINARY_DIR}/plugins-relative-path" $<TARGET_FILE:plugin-host> local
  ${plugin_helper_name} ${plugin_decoy} --module $<TARGET_FILE:plugin-static> 2 ${plugin_helper})

# The folder rule of a bare name, one case a row: where the helper lies
# (folders outermost first, mode[:owner]; the helper file, a link to it, or
# none), how the callers are started, by whom, and the status each of its
# callers must get (scripts/check_lookup_trust.py says the form). alice runs the
# callers as a user of her own; bob is another user.
add_executable(lookup-caller "${plugin_dir}/lookup_caller.c")
target_link_libraries(lookup-caller PRIVATE machine_id_query)
set(lookup_cases
  "plain|0755|0755||root|0"
  "sticky|1777|0755||root|0"
  "others-write|0777|0755||root|10"
  "group-write|0775|0755||root|10"
  "other-owner|0755:bob|0755||root|10"
  "sticky-other-owner|1777:bob|0755||root|10"
  "above-others-write|0777,0755|0755||root|10"
  "above-group-write|0775,0755|0755||root|10"
  "above-other-owner|0755:bob,0755|0755||root|10"
  "helper-group-write|0755|0775||root|10"
  "helper-others-write|0755|0757||root|10"
  "helper-other-owner|0755|0755:bob||root|10"
  "link-to-safe|0755|link:root>0755||root|0"
  "link-to-others-write|0755|link:root>0777||root|10"
  "link-of-other-owner|1777|link:bob>0755||root|10"
  "relative-link-to-safe|0755|rlink:root>0755||root|0"
  "link-through-folder-link|0755|dlink:root>0755||root|0"
  "link-through-folder-link-to-others-write|0755|dlink:root>0777||root|10"
  "through-link|0777|0755|link|root|10"
  "missing|0755|none||root|2"
  "own-user|0755:alice|0755:alice||alice|0"
  "own-user-root-folder|0755,0755:alice|0755||alice|0"
  "own-user-other-owner|0755:bob|0755:alice||alice|10"
  "own-user-sticky-of-root|1777|0755:alice||alice|0")
foreach(case IN LISTS lookup_cases)
  machine_id_row("${case}" case_name folders helper_file via runner expected)
  machine_id_python_test(lookup.trust.${case_name} scripts/check_lookup_trust.py
    "${CMAKE_CURRENT_BINARY_DIR}/lookup-${case_name}" ${folders} ${helper_file} ${runner} ${expected}
    $<TARGET_FILE:machine-id> $<TARGET_FILE:lookup-caller> $<TARGET_FILE:plugin-host>
    $<TARGET_FILE:plugin-static> ${plugin_helper} ${plugin_helper_name} --via=${via}
    --reference ${plugin_reference})
endforeach()

# A plug-in whose file is removed once it is loaded: its path leads nowhere,
# and it is not looked beside.
add_test(NAME plugins.deleted-after-loading COMMAND ${plugins_check}
  "${CMAKE_CURRENT_BINARY_DIR}/plugins-deleted-after-loading" $<TARGET_FILE:plugin-host> deleted
  ${plugin_helper_name} ${plugin_decoy} --module $<TARGET_FILE:plugin-static> 2 ${plugin_helper})

# A host that exports names of the library's own (its own
# machine_id_key_fresh_challenge, which never gives one): the shared library's
# calls still bind inside it, and its query reads the helper.
if(TARGET machine_id_query_shared)
  add_executable(plugin-host-exporting "${plugin_dir}/plugin_host.c"
    "${plugin_dir}/${plugin_host_platform}" "${plugin_dir}/own_challenge.c")
  target_link_libraries(plugin-host-exporting PRIVATE machine_id_caller ${CMAKE_DL_LIBS})
  set_target_properties(plugin-host-exporting PROPERTIES ENABLE_EXPORTS ON)
  add_test(NAME plugins.host-exports-library-names COMMAND ${plugins_check}
    "${CMAKE_CURRENT_BINARY_DIR}/plugins-host-exports-library-names"
    $<TARGET_FILE:plugin-host-exporting> global ${plugin_helper_name} ${plugin_decoy}
    --reference ${plugin_reference} --module $<TARGET_FILE:machine_id_query_shared> "0 @reference" ${plugin_helper})
endif()

# Two plug-ins, each with a key of its own compiled in (the tree's, and
# the example key of keys/example) and linking the one key-free static
# library, beside a helper of that key alone, loaded into one host local and
# global, in both orders: each reads its own helper's answer.
set(other_key_dir "${machine_id_test_keys_dir}/example")
machine_id_test_plugin(plugin-tree-key machine_id_query)
machine_id_test_plugin(plugin-other-key machine_id_query)
target_include_directories(plugin-other-key BEFORE PRIVATE "${other_key_dir}")
set(tree_plugin --module $<TARGET_FILE:plugin-tree-key> "0 identifier of tree"
  $<TARGET_FILE:keyed-helper-tree>)
set(other_plugin --module $<TARGET_FILE:plugin-other-key> "0 identifier of other"
  $<TARGET_FILE:keyed-helper-other>)
foreach(mode local global)
  foreach(order IN ITEMS tree-first other-first)
    if(order STREQUAL "tree-first")
      set(modules ${tree_plugin} ${other_plugin})
    else()
      set(modules ${other_plugin} ${tree_plugin})
    endif()
    add_test(NAME plugins.two-keys.${mode}.${order} COMMAND ${plugins_check}
      "${CMAKE_CURRENT_BINARY_DIR}/plugins-two-keys-${mode}-${order}" $<TARGET_FILE:plugin-host>
      ${mode} keyed-helper ${plugin_decoy} ${modules})
  endforeach()
endforeach()

# The installed kit's shared libraries, linked by an integrator's project
# (a sanitize tree's link only with the sanitizers' runtime).
if(TARGET machine_id_query_shared AND MACHINE_ID_INSTALL_KIT AND NOT MACHINE_ID_SANITIZE)
  machine_id_script_test(kit.shared scripts/check-shared-kit.cmake
    "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DGENERATOR=${CMAKE_GENERATOR}"
    "-DC_COMPILER=${CMAKE_C_COMPILER}" "-DREADELF=${READELF_PROGRAM}" "-DNM=${CMAKE_NM}"
    "-DHELPER=$<TARGET_FILE:cpu-fingerprint>" "-DMACHINE_ID=$<TARGET_FILE:machine-id>"
    -DAPP_ID=com.example.kit-shared -DMAJOR=${PROJECT_VERSION_MAJOR})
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
