# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# machine-id --app as its caller runs it, with a stand-in libnettle.so.8
# that lacks one of Nettle's names first on LD_LIBRARY_PATH: the derivation
# says the crypto failed (status 8), prints nothing, and does not crash.
#   -DMACHINE_ID=machine-id -DHELPER=helper program -DSTANDINS=folders (a list; one a stand-in)
set(failures "")
foreach(folder IN LISTS STANDINS)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${folder}"
    "${MACHINE_ID}" --app com.example.licence-server "${HELPER}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status STREQUAL "8" OR NOT out STREQUAL "" OR NOT err MATCHES "crypto failed")
    string(APPEND failures "\n${folder}: status ${status}, stdout [${out}], stderr [${err}]")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "an incomplete Nettle was taken:${failures}")
endif()
message(STATUS "each incomplete Nettle fails the derivation with status 8")
