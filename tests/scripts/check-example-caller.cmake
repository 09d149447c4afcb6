cmake_minimum_required(VERSION 3.25)

# The example caller gets the identifier with the right response and nothing
# with a wrong one.
#   -DEXAMPLE= -DPROGRAM=path[,argument...] -DPATTERN=regex of the identifier
string(REPLACE "," ";" program "${PROGRAM}")
execute_process(COMMAND "${EXAMPLE}" ${program} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "\nidentifier: ${PATTERN}\n$")
  message(FATAL_ERROR "with the right response (status ${status}):\n${out}")
endif()
execute_process(COMMAND "${EXAMPLE}" --wrong ${program} OUTPUT_VARIABLE wrong RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT wrong MATCHES "\nrefused: nothing written\n$")
  message(FATAL_ERROR "with a wrong response (status ${status}):\n${wrong}")
endif()
message(STATUS "right response:\n${out}wrong response:\n${wrong}")
