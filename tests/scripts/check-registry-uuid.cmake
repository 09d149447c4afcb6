# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# On a Mac: the identifier machine-id reads from platform-uuid is the
# registry's IOPlatformUUID, as ioreg shows it.
#   -DIOREG= -DCOMMAND=machine-id;platform-uuid (a list)
execute_process(COMMAND "${IOREG}" -r -d 1 -c IOPlatformExpertDevice
  OUTPUT_VARIABLE registry RESULT_VARIABLE failed)
if(failed OR NOT registry MATCHES "\"IOPlatformUUID\" = \"([^\"]+)\"")
  message(FATAL_ERROR "ioreg shows no IOPlatformUUID (status ${failed}):\n${registry}")
endif()
set(expected "${CMAKE_MATCH_1}\n")
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "machine-id platform-uuid: status ${status}, stdout [${out}], "
                      "stderr [${err}]; the registry holds ${expected}")
endif()
message(STATUS "platform-uuid reads the registry's ${out}")
