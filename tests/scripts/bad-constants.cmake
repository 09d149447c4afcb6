# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Configuring with a key that is not four decimals in range stops, naming the
# setting; a leading zero, which C would read as octal, is refused saying so;
# a key given in part stops, naming what is missing. A key whose band of
# agreed challenges is narrower than a made key's warns, naming the band; one
# below [-2^12, 2^12) stops, naming it.
#   -DSOURCE_DIR= -DWORK_DIR=
set(cases
  "HANDSHAKE_FIRST_MASK=2147483648"
  "HANDSHAKE_FIRST_MASK=-1"
  "HANDSHAKE_MULTIPLIER=0"
  "HANDSHAKE_MULTIPLIER=0x10"
  "HANDSHAKE_SECOND_MASK=99999999999999999999"
  "HANDSHAKE_SECOND_MASK=1.5"
  "HANDSHAKE_ADDEND=0"
  "HANDSHAKE_ADDEND="
  "HANDSHAKE_FIRST_MASK=0777"
  "HANDSHAKE_ADDEND=00")
# Each case sets one value of an otherwise good key.
set(good HANDSHAKE_FIRST_MASK=1 HANDSHAKE_MULTIPLIER=1 HANDSHAKE_SECOND_MASK=1 HANDSHAKE_ADDEND=1)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^[A-Z_]+" variable "${case}")
  set(key ${good})
  list(FILTER key EXCLUDE REGEX "^${variable}=")
  list(TRANSFORM key PREPEND "-D")
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" ${key} "-D${case}"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
  set(reason "${variable} must be a decimal integer")
  if(case MATCHES "=0[0-9]")
    set(reason "${reason} without leading zeros.*octal or decimal")
  endif()
  if(NOT failed OR NOT err MATCHES "${reason}")
    message(FATAL_ERROR "-D${case} was not refused with a message naming ${variable}:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}"
  -DHANDSHAKE_FIRST_MASK=1 -DHANDSHAKE_ADDEND=1
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT failed OR NOT err MATCHES "CMake Error at [^\n]*handshake-constants.cmake:[0-9]+ \\(message\\):\n *Only part of the key is given.*HANDSHAKE_MULTIPLIER;HANDSHAKE_SECOND_MASK")
  message(FATAL_ERROR "half a key was not refused, naming the missing half:\n${err}")
endif()

# Keys and what configure does with each (band-cases.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/band-cases.cmake")
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
foreach(case IN LISTS band_cases)
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 values)
  list(GET case 1 outcome)
  list(GET case 2 band)
  string(REPLACE " " ";" values "${values}")
  set(key "")
  foreach(name value IN ZIP_LISTS names values)
    list(APPEND key "-D${name}=${value}")
  endforeach()
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" ${key}
                          -DMACHINE_ID_BUILD_TESTS=OFF
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
  if(band STREQUAL "none")
    set(told "The key's band of agreed challenges is none")
  else()
    math(EXPR count "2 << ${band}")
    set(told "The key's band of agreed challenges is \\[-2\\^${band}, 2\\^${band}\\), ${count} challenges")
  endif()
  if(outcome STREQUAL "refused")
    set(right FALSE)
    if(failed AND err MATCHES "CMake Error[^\n]*\n *${told}")
      set(right TRUE)
    endif()
  elseif(outcome STREQUAL "warned")
    set(right FALSE)
    if(NOT failed AND err MATCHES "CMake Warning[^\n]*\n *${told}")
      set(right TRUE)
    endif()
  else()
    set(right FALSE)
    if(NOT failed AND NOT err MATCHES "band")
      set(right TRUE)
    endif()
  endif()
  if(NOT right)
    message(FATAL_ERROR "the key ${values} was not ${outcome} naming its band (${band}):\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
list(LENGTH cases n)
list(LENGTH band_cases b)
message(STATUS "${n} bad keys and a key given in part refused; ${b} bands refused, warned of or passed")
