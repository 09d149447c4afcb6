# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A key is read one way however it is given: untyped -D (as the README shows
# it), typed -D, a preset's cache variables, a parent project's variables.
# The tree given it holds it in its key header and typed in its
# cache; a cross tree given none takes it; a cross tree given the same -D
# compares equal with it. An old cache's untyped entries are read too, and
# the host tree named by the old -DHOST_BUILD_DIR.
#   -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN=a cross toolchain file
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
set(key 40961 9000 123456 77)
set(forms untyped typed preset parent)
file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/configure-tree.cmake")

set(key_options "")
set(typed_options "")
set(preset_values "")
set(parent_lines "")
foreach(name value IN ZIP_LISTS names key)
  list(APPEND key_options "-D${name}=${value}")
  list(APPEND typed_options "-D${name}:STRING=${value}")
  list(APPEND preset_values "\"${name}\": \"${value}\"")
  string(APPEND parent_lines "set(${name} ${value})\n")
endforeach()
list(JOIN preset_values ", " preset_values)
string(REPLACE ";" ", " want "${key}")

set(problems "")
foreach(form IN LISTS forms)
  set(tree "${WORK_DIR}/${form}")
  set(header "${tree}/caller/key/machine_id_key.h")
  if(form STREQUAL "untyped")
    configure(${form} -S "${SOURCE_DIR}" -B "${tree}" ${key_options})
  elseif(form STREQUAL "typed")
    configure(${form} -S "${SOURCE_DIR}" -B "${tree}" ${typed_options})
  else()
    # A parent project of its own, with its own preset or its own variables.
    set(parent "${WORK_DIR}/${form}-source")
    set(lines "")
    if(form STREQUAL "parent")
      set(lines "${parent_lines}")
    endif()
    file(WRITE "${parent}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
      "project(parent LANGUAGES C CXX)\n${lines}"
      "add_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n")
    file(WRITE "${parent}/CMakePresets.json"
      "{\"version\": 6, \"configurePresets\": [{\"name\": \"parent\", \"binaryDir\": \"${tree}\","
      " \"cacheVariables\": {${preset_values}}}]}\n")
    if(form STREQUAL "preset")
      execute_process(COMMAND "${CMAKE_COMMAND}" --preset parent -DMACHINE_ID_BUILD_TESTS=OFF
        WORKING_DIRECTORY "${parent}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(failed)
        message(FATAL_ERROR "configuring ${form} failed:\n${out}")
      endif()
    else()
      # Configured with one value changed first, then as it stands: the
      # parent's key is taken whole each time, the changed value too.
      string(REPLACE "set(HANDSHAKE_ADDEND 77)" "set(HANDSHAKE_ADDEND 78)" changed "${parent_lines}")
      file(WRITE "${parent}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
        "project(parent LANGUAGES C CXX)\n${changed}"
        "add_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n")
      configure("${form} with another addend" -S "${parent}" -B "${tree}")
      file(WRITE "${parent}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
        "project(parent LANGUAGES C CXX)\n${lines}"
        "add_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n")
      configure(${form} -S "${parent}" -B "${tree}")
      if(NOT out MATCHES "parent project's HANDSHAKE_\\* variables" OR out MATCHES "No key given")
        string(APPEND problems "\n${form}: configure does not say it took the parent's key:\n${out}")
      endif()
    endif()
    set(header "${tree}/machine-id-helpers/caller/key/machine_id_key.h")
  endif()
  file(STRINGS "${header}" defines REGEX "^#define MACHINE_ID_[A-Z_]+ +[0-9]+u$")
  list(TRANSFORM defines REPLACE "^[^0-9]*([0-9]+)u$" "\\1")
  if(NOT defines STREQUAL key)
    string(APPEND problems "\n${form}: the key header holds [${defines}], not [${key}]")
  endif()
  file(STRINGS "${tree}/CMakeCache.txt" typed REGEX "^HANDSHAKE_[A-Z_]+:STRING=")
  list(LENGTH typed typed_count)
  if(NOT typed_count EQUAL 4)
    string(APPEND problems "\n${form}: the cache holds [${typed}], not four STRING entries")
  endif()
  # The cross tree beside it, given none, and given the same -D values.
  foreach(given none same)
    set(cross "${WORK_DIR}/${form}-cross-${given}")
    set(options "")
    if(given STREQUAL "same")
      set(options ${key_options})
    endif()
    configure("${form}'s cross tree (${given})" -S "${SOURCE_DIR}" -B "${cross}"
      "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DMACHINE_ID_HOST_BUILD_DIR=${tree}" ${options})
    file(STRINGS "${cross}/caller/key/machine_id_key.h" defines REGEX "^#define MACHINE_ID_[A-Z_]+ +[0-9]+u$")
    list(TRANSFORM defines REPLACE "^[^0-9]*([0-9]+)u$" "\\1")
    if(NOT defines STREQUAL key)
      string(APPEND problems "\n${form}: the cross tree given ${given} holds [${defines}], not [${key}]")
    endif()
    list(JOIN key "," key_text)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DHOST_CACHE=${tree}/CMakeCache.txt" "-DKEY=${key_text}"
                            -P "${CMAKE_CURRENT_LIST_DIR}/same-key.cmake"
      RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
      string(APPEND problems "\n${form}: the same-key check fails:\n${out}")
    endif()
  endforeach()
endforeach()

# The host tree named by the setting's old name: taken, with a word of it.
configure("a cross tree given the old HOST_BUILD_DIR" -S "${SOURCE_DIR}" -B "${WORK_DIR}/old-name"
  "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DHOST_BUILD_DIR=${WORK_DIR}/typed")
file(STRINGS "${WORK_DIR}/old-name/caller/key/machine_id_key.h" defines REGEX "^#define MACHINE_ID_[A-Z_]+ +[0-9]+u$")
list(TRANSFORM defines REPLACE "^[^0-9]*([0-9]+)u$" "\\1")
if(NOT defines STREQUAL key OR NOT out MATCHES "HOST_BUILD_DIR is deprecated")
  string(APPEND problems "\nthe old -DHOST_BUILD_DIR was not taken, saying so: [${defines}]\n${out}")
endif()

# A parent that gives no key is warned that the key is none of its choosing.
set(keyless "${WORK_DIR}/keyless-source")
file(WRITE "${keyless}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
  "project(parent LANGUAGES C CXX)\nadd_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n")
configure("a parent that gives no key" -S "${keyless}" -B "${WORK_DIR}/keyless"
  "-DMACHINE_ID_HOST_BUILD_DIR=${WORK_DIR}/typed")
if(NOT out MATCHES "CMake Warning[^\n]*\n *No key given")
  string(APPEND problems "\na parent that gives no key is not warned:\n${out}")
endif()

# A cache written before the tree typed its key: untyped entries.
set(old "${WORK_DIR}/old-cache")
set(entries "")
foreach(name value IN ZIP_LISTS names key)
  string(APPEND entries "${name}:UNINITIALIZED=${value}\n")
endforeach()
file(WRITE "${old}/CMakeCache.txt" "${entries}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/handshake-key-of-tree.cmake")
handshake_key_of_tree("${old}/CMakeCache.txt" old_)
set(read "")
foreach(name IN LISTS names)
  list(APPEND read "${old_${name}}")
endforeach()
if(NOT read STREQUAL key)
  string(APPEND problems "\nan untyped cache reads as [${read}], not [${key}]")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the key given ${forms} is held by its tree and taken or matched by a cross tree")
