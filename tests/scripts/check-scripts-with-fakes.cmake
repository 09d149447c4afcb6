# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# scripts/prerequisites, scripts/run and scripts/test (with scripts/steps.sh)
# against recording fakes of the programs they call, first on PATH, in a
# tiny tree of their own: nothing is installed, built or really tested.
#   -DSOURCE_DIR= -DWORK_DIR=
file(REMOVE_RECURSE "${WORK_DIR}")
set(bin "${WORK_DIR}/bin")
set(calls "${WORK_DIR}/calls")
file(MAKE_DIRECTORY "${bin}")
set(problems "")

# A shell script at path: records its name and arguments in calls, then body.
function(fake path body)
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${path}" "#!/bin/sh\necho \"\${0##*/} $*\" >>'${calls}'\n${body}\n")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# Runs the command with the fakes first on PATH and the given variables;
# sets status, out (stdout and stderr) and recorded (the fakes' calls).
macro(run_with_fakes)
  cmake_parse_arguments(with "" "" "ENV;COMMAND" ${ARGN})
  file(WRITE "${calls}" "")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${bin}:$ENV{PATH}" ${with_ENV}
                          ${with_COMMAND}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status TIMEOUT 60)
  file(READ "${calls}" recorded)
endmacro()

macro(problem what)
  string(APPEND problems "\n${what}\n  status ${status}, output:\n${out}\n  calls:\n${recorded}")
endmacro()

# --- scripts/prerequisites: with nothing installed, i386 is added before the
# lists are read and wine32:i386 asked for; with everything, nothing is done.
fake("${bin}/dpkg-query" "[ -n \"$FAKE_INSTALLED\" ] && printf 'install ok installed'\nexit 0")
foreach(program dpkg apt-get)
  fake("${bin}/${program}" "exit 0")
endforeach()
fake("${bin}/sudo" "exec \"$@\"")
# What it then fetches for the Node.js package, into a folder of the test's
# own: npm packs an empty package, debootstrap makes an empty root.
fake("${bin}/npm" "mkdir -p package && tar -czf fake.tgz package && rm -r package")
fake("${bin}/debootstrap" "mkdir -p \"$4/usr/lib\" \"$4/usr/lib64\"")
set(node_deps "MACHINE_ID_NODE_DEPS=${WORK_DIR}/node-deps")
run_with_fakes(ENV ${node_deps} COMMAND "${SOURCE_DIR}/scripts/prerequisites")
string(FIND "${recorded}" "dpkg --add-architecture i386" architecture)
string(FIND "${recorded}" "apt-get update" update)
if(NOT (status EQUAL 0 AND architecture GREATER -1 AND update GREATER architecture))
  problem("prerequisites: i386 is not added before apt-get update")
endif()
if(NOT (recorded MATCHES "apt-get install [^\n]* wine32:i386"))
  problem("prerequisites: wine32:i386 is not installed")
endif()
if(NOT recorded MATCHES "npm pack [^\n]*node-api-headers")
  problem("prerequisites: the Node.js package's npm packages are not fetched")
endif()
file(TOUCH "${WORK_DIR}/node-deps/debian11/.complete")  # as root would have made it
run_with_fakes(ENV FAKE_INSTALLED=1 ${node_deps} COMMAND "${SOURCE_DIR}/scripts/prerequisites")
if(NOT (status EQUAL 0 AND out STREQUAL "" AND NOT recorded MATCHES "(^|\n)(dpkg|apt-get|npm|debootstrap) "))
  problem("prerequisites: something done with everything installed")
endif()

# --- scripts/run --no-build, in a tree of fakes: machine-id (under a fake
# Wine too) tells a pair and gives an identifier, except for the helper
# FAKE_FAIL names; the Mach-O runners give one.
set(tree "${WORK_DIR}/run-tree")
file(COPY "${SOURCE_DIR}/scripts/run" "${SOURCE_DIR}/scripts/steps.sh" DESTINATION "${tree}/scripts")
set(machine_id_body [=[
[ "$1" = --pair ] && { echo "5 6"; exit 0; }
echo "challenge 5" >&2; echo "response 6" >&2
case "$2" in
  *"$FAKE_FAIL"*) [ -n "$FAKE_FAIL" ] && { echo "machine-id: $2: could not be started" >&2; exit 2; } ;;
esac
echo "ID-${2##*/}"]=])
foreach(program host/machine-id/machine-id windows-x86/machine-id/machine-id.exe
        windows-x64/machine-id/machine-id.exe)
  fake("${tree}/build/${program}" "${machine_id_body}")
endforeach()
foreach(runner host/tests/macho-runner macos-universal/tests/macho-runner-arm64/macho-runner-emulated)
  fake("${tree}/build/${runner}" "echo UUID")
endforeach()
file(WRITE "${tree}/build/windows-x86/cpu-fingerprint/cpu-fingerprint.exe" "")
fake("${bin}/wine" "exec \"$@\"")
# wineboot makes the prefix, as the real one does.
fake("${bin}/wineboot" "mkdir -p \"$WINEPREFIX\"")
fake("${bin}/wineserver" "exit 0")
run_with_fakes(COMMAND "${tree}/scripts/run" --no-build)
string(REGEX MATCHALL "  identifier  [^\n]+" identifiers "${out}")
list(LENGTH identifiers count)
if(NOT (status EQUAL 0 AND count EQUAL 6))
  problem("run: six identifiers from six working calls")
endif()
# The first call fails: every call is still made, the reason shown, and the
# script fails.
run_with_fakes(ENV FAKE_FAIL=cpu-fingerprint/cpu-fingerprint COMMAND "${tree}/scripts/run" --no-build)
string(REGEX MATCHALL "  identifier  [^\n]+" identifiers "${out}")
list(LENGTH identifiers count)
if(status EQUAL 0)
  problem("run: exits 0 though a call gave no identifier")
endif()
if(NOT (count EQUAL 5 AND out MATCHES "^cpu-fingerprint [^\n]*\n  challenge   5\n  response    6\n  no identifier: could not be started\n"))
  problem("run: the failing call does not say why, or the calls after it are not made")
endif()

# --- scripts/test, in a tree of fakes: cmake configures and builds each
# preset (a preset FAKE_BROKEN names fails to configure), ctest reports its
# summary line, or (FAKE_NO_TESTS) finds no test and fails.
set(tree "${WORK_DIR}/test-tree")
file(COPY "${SOURCE_DIR}/scripts/test" "${SOURCE_DIR}/scripts/steps.sh" DESTINATION "${tree}/scripts")
fake("${tree}/scripts/prerequisites" "exit 0")
fake("${bin}/cmake" [=[
[ "$1" = --preset ] && [ "$2" = "$FAKE_BROKEN" ] && { echo "configure of $2 broken on purpose"; exit 1; }
exit 0]=])
fake("${bin}/ctest" [=[
[ -n "$FAKE_NO_TESTS" ] && { echo "No tests were found!!!"; exit 8; }
echo "100% tests passed, 0 tests failed out of 3"]=])
set(presets "MACHINE_ID_TEST_PRESETS=host sanitize")
run_with_fakes(ENV "${presets}" COMMAND "${tree}/scripts/test" -LE slow)
if(NOT (status EQUAL 0 AND out MATCHES "all: 6 passed, 0 failed, 0 not built or not run"))
  problem("test: every preset built and passed")
endif()
if(NOT (recorded MATCHES "ctest --preset host [^\n]* -LE slow\n"))
  problem("test: its arguments do not reach ctest")
endif()
run_with_fakes(ENV "${presets}" FAKE_BROKEN=sanitize COMMAND "${tree}/scripts/test")
if(NOT (NOT status EQUAL 0 AND out MATCHES "configure of sanitize broken on purpose"
        AND NOT out MATCHES "sanitize +built" AND NOT recorded MATCHES "ctest --preset sanitize"))
  problem("test: a preset that failed to configure is taken as built")
endif()
run_with_fakes(ENV "${presets}" FAKE_NO_TESTS=1 COMMAND "${tree}/scripts/test")
if(NOT (NOT status EQUAL 0 AND out MATCHES "0 failed, 2 not built or not run"))
  problem("test: a ctest run that ran no test passes")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "prerequisites, run and test each as they say, against recording fakes")
