# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# machine_id_helpers_beside in a 64-bit Windows parent takes the 32-bit
# helper of MACHINE_ID_X86_BUILD_DIR only when that tree holds the parent's
# key: a tree of another key stops the configure, naming the value that
# differs. Configured only, with the 64-bit toolchain; the 32-bit tree is
# a cache and a file where the helper would be.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY=... -DTOOLCHAIN=the x86_64 mingw-w64 toolchain file
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
string(REPLACE "," ";" key "${KEY}")
file(REMOVE_RECURSE "${WORK_DIR}")
set(parent "${WORK_DIR}/parent-source")
set(lines "")
foreach(name value IN ZIP_LISTS names key)
  string(APPEND lines "set(${name} ${value})\n")
endforeach()
file(WRITE "${parent}/app.c" "int main(void) { return 0; }\n")
file(WRITE "${parent}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
  "project(parent LANGUAGES C CXX)\n${lines}"
  "add_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n"
  "add_executable(app app.c)\nmachine_id_helpers_beside(app)\n")

# The 32-bit tree of key x86_key; what configuring the parent beside it says.
function(configure_beside what x86_key)
  set(x86 "${WORK_DIR}/x86-${what}")
  file(WRITE "${x86}/cpu-fingerprint/cpu-fingerprint.exe" "")
  set(entries "")
  foreach(name value IN ZIP_LISTS names x86_key)
    string(APPEND entries "${name}:STRING=${value}\n")
  endforeach()
  file(WRITE "${x86}/CMakeCache.txt" "${entries}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${parent}" -B "${WORK_DIR}/parent-${what}"
                          "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DMACHINE_ID_X86_BUILD_DIR=${x86}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(failed "${failed}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

configure_beside(same "${key}")
if(failed)
  message(FATAL_ERROR "a 32-bit tree of the parent's key was refused:\n${out}")
endif()
# Each value in turn one more than the parent's.
foreach(index RANGE 3)
  set(other ${key})
  list(GET other ${index} value)
  list(GET names ${index} name)
  math(EXPR value "${value} + 1")
  list(REMOVE_AT other ${index})
  list(INSERT other ${index} ${value})
  configure_beside(other-${index} "${other}")
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")  # CMake wraps its messages
  if(NOT failed OR NOT flat MATCHES "has another key: its ${name} is '${value}'")
    message(FATAL_ERROR "a 32-bit tree whose ${name} is ${value} was not refused, naming it:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the 32-bit tree of the parent's key taken; one differing in each value refused")
