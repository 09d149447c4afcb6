# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# machine-id --app against Python's hmac: the raw identifier read first by
# machine-id, in the same run, then each application id's derived one, which
# must be HMAC-SHA256 keyed by that raw text over the id (an empty id and a
# non-ASCII one too), 64 lower-case hex digits and a line feed.
#   -DCOMMAND=[emulator,]machine-id -DHELPER=helper program -DPYTHON=python3
#   [-DWINDOWS_PATHS=ON: name the helper by its Windows path, Z: being Wine's /]
string(REPLACE "," ";" command "${COMMAND}")
set(helper "${HELPER}")
if(WINDOWS_PATHS)
  string(REPLACE "/" "\\" helper "Z:${helper}")
endif()

set(failures "")
execute_process(COMMAND ${command} "${helper}" OUTPUT_VARIABLE raw ERROR_VARIABLE err
  RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT raw MATCHES "^[^\n]+\n$" OR NOT err STREQUAL "")
  message(FATAL_ERROR "machine-id ${helper}: status ${status}, stdout [${raw}], stderr [${err}]")
endif()
string(REGEX REPLACE "\n$" "" raw "${raw}")

# HMAC-SHA256 in hex by Python's hmac, key and message as the bytes given.
set(python_hmac "import hashlib, hmac, os, sys
print(hmac.new(os.fsencode(sys.argv[1]), os.fsencode(sys.argv[2]), hashlib.sha256).hexdigest())")

set(seen "")
foreach(app "com.example.licence-server" "" "Jörg's app ✓")
  execute_process(COMMAND ${command} --app "${app}" "${helper}" OUTPUT_VARIABLE derived
    ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  execute_process(COMMAND "${PYTHON}" -c "${python_hmac}" "${raw}" "${app}"
    OUTPUT_VARIABLE expected RESULT_VARIABLE python_status)
  execute_process(COMMAND "${PYTHON}" -c "${python_hmac}" "${app}" "${raw}"
    OUTPUT_VARIABLE swapped)
  if(NOT python_status EQUAL 0 OR NOT expected MATCHES "^[0-9a-f]+\n$" OR expected STREQUAL swapped)
    message(FATAL_ERROR "Python's hmac gave [${expected}] (status ${python_status}), swapped [${swapped}]")
  endif()
  if(NOT status EQUAL 0 OR NOT derived MATCHES "^[0-9a-f]+\n$" OR NOT derived STREQUAL expected
     OR NOT err STREQUAL "")
    string(APPEND failures "\nmachine-id --app [${app}] ${helper}: status ${status}, "
                           "stdout [${derived}], stderr [${err}]; expected 0, [${expected}], []"
                           " (swapped [${swapped}])")
  endif()
  list(APPEND seen "${derived}")
endforeach()

# What fails without --app fails the same with it; a lone --app is a usage error.
execute_process(COMMAND ${command} --app x "${helper}-missing" OUTPUT_VARIABLE out
  ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "could not be started\n$")
  string(APPEND failures "\nmachine-id --app x (missing helper): status ${status}, [${out}], [${err}]")
endif()
execute_process(COMMAND ${command} --app OUTPUT_VARIABLE out ERROR_VARIABLE err
  RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 64 OR NOT out STREQUAL "" OR NOT err MATCHES "^machine-id: a value must follow --app\nusage: ")
  string(APPEND failures "\nmachine-id --app: status ${status}, [${out}], [${err}]")
endif()

if(failures)
  message(FATAL_ERROR "raw identifier [${raw}]${failures}")
endif()
list(JOIN seen "" seen)
message(STATUS "derived from [${raw}]: ${seen}")
