# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Configuring with a key that is not four decimals in range stops, naming the
# setting; a leading zero, which C would read as octal, is refused saying so;
# a key given in part stops, naming what is missing.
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
if(NOT failed OR NOT err MATCHES "Only part of the key is given.*HANDSHAKE_MULTIPLIER;HANDSHAKE_SECOND_MASK")
  message(FATAL_ERROR "half a key was not refused, naming the missing half:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
list(LENGTH cases n)
message(STATUS "${n} bad keys and a key given in part refused")
