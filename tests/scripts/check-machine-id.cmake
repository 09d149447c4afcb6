# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The machine-id command as scripts use it, against the real helper and a
# probe under the names that make it fail each way, all in a folder whose
# name has spaces.
#   -DCOMMAND=[emulator,]machine-id  -DHELPER=cpu-fingerprint program
#   -DPROBE=probe program  -DEXT=.exe or empty
#   -DWINDOWS_PATHS=ON: name the helpers by Windows paths (Z: is Wine's /)
#   -DREFERENCE=command,that,prints,the,expected,identifier
#   -DWORK_DIR=scratch folder
string(REPLACE "," ";" command "${COMMAND}")
string(REPLACE "," ";" reference "${REFERENCE}")
set(folder "${WORK_DIR}/folder with spaces")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${HELPER}" "${folder}/helper${EXT}")
foreach(name probe hang flood silent)
  file(COPY_FILE "${PROBE}" "${folder}/${name}${EXT}")
endforeach()

function(named out name)
  set(path "${folder}/${name}${EXT}")
  if(WINDOWS_PATHS)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(failures "")
# Runs machine-id with the arguments; checks status, stdout and stderr.
function(expect status stdout_regex stderr_regex)
  execute_process(COMMAND ${command} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE got TIMEOUT 60)
  if(NOT got STREQUAL "${status}" OR NOT out MATCHES "${stdout_regex}" OR NOT err MATCHES "${stderr_regex}")
    string(APPEND failures "\nmachine-id ${ARGN}\n  status ${got}, expected ${status}\n"
                           "  stdout [${out}], expected /${stdout_regex}/\n"
                           "  stderr [${err}], expected /${stderr_regex}/\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# The identifier, as the reference reads it.
execute_process(COMMAND ${reference} OUTPUT_VARIABLE identifier RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR identifier STREQUAL "")
  message(FATAL_ERROR "the reference gave nothing (status ${status})")
endif()
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" identifier_regex "${identifier}")

# The first processor this test may use, which the probe must be bound to.
file(STRINGS /proc/self/status allowed REGEX "^Cpus_allowed_list:")
string(REGEX REPLACE "^Cpus_allowed_list:[ \t]*([0-9]+).*" "\\1" first_cpu "${allowed}")

named(helper helper)
named(probe probe)
named(hang hang)
named(flood flood)
named(silent silent)
named(missing no-such-helper)
expect(0 "^${identifier_regex}$" "^$" "${helper}")
expect(0 "^argc 3 -?[0-9]+ -?[0-9]+ \\| cpus ${first_cpu}( \\|[^\n]*)?\n$" "^$" "${probe}")
expect(1 "^$" "refused: the helper wrote nothing\n$" "${silent}")
expect(2 "^$" "could not be started\n$" "${missing}")
expect(3 "^$" "did not end in time and was stopped\n$" --timeout 500 "${hang}")
expect(4 "^$" "wrote more than fits and was stopped\n$" "${flood}")
expect(64 "^$" "^usage: ")
expect(64 "^$" "^usage: " --timeout 0 "${helper}")

# Nothing started from the folder still runs.
execute_process(COMMAND pgrep -f "folder with spaces.hang" OUTPUT_VARIABLE left RESULT_VARIABLE none)
if(none EQUAL 0)
  string(APPEND failures "\nstill running after the timeout: ${left}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
