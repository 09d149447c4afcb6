# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The machine-id command as scripts use it, against the real helper and a
# probe under the names that make it fail each way, all in a folder whose
# name has spaces; a bare name beside machine-id from a working directory
# with a planted program of that name; a folder with a non-ASCII name.
#   -DCOMMAND=[emulator,]machine-id  -DHELPER=cpu-fingerprint program
#   -DPROBE=probe program  -DEXT=.exe or empty  -DVERSION=project version
#   -DWINDOWS_PATHS=ON: name the helpers by Windows paths (Z: is Wine's /)
#   -DREFERENCE=command,that,prints,the,expected,identifier
#   -DNO_RANDOM=machine-id built with a failing random source (optional)
#   -DNO_CRYPTO=machine-id built with failing crypto (optional)
#   -DWORK_DIR=scratch folder
string(REPLACE "," ";" command "${COMMAND}")
string(REPLACE "," ";" reference "${REFERENCE}")
set(emulator "${command}")
list(POP_BACK emulator program)
set(folder "${WORK_DIR}/folder with spaces")
set(planted "${WORK_DIR}/planted")
set(non_ascii "${WORK_DIR}/Jörg")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${folder}" "${planted}" "${non_ascii}")
file(COPY_FILE "${HELPER}" "${folder}/helper${EXT}")
file(COPY_FILE "${HELPER}" "${non_ascii}/helper${EXT}")
file(COPY_FILE "${HELPER}" "${folder}/--dashed${EXT}")
get_filename_component(program_name "${program}" NAME)
file(COPY_FILE "${program}" "${folder}/${program_name}")
foreach(name probe hang flood silent exit3 nulbyte)
  file(COPY_FILE "${PROBE}" "${folder}/${name}${EXT}")
endforeach()
# Run from the planted folder, these would answer for the helper (silent:
# refused) or for a helper that is not beside machine-id at all.
file(COPY_FILE "${PROBE}" "${planted}/helper${EXT}")
file(COPY_FILE "${PROBE}" "${planted}/only-planted${EXT}")

function(named out path)
  if(WINDOWS_PATHS)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(failures "")
# Runs COMMAND (machine-id) with the arguments; checks status, stdout and
# stderr, and that no line ends in a carriage return. Before the arguments:
# LIMIT seconds (default 60), IN folder, ENV variable=value, COMMAND another
# command, STDOUT a file to write stdout to (then read as empty); EMPTY_LAST:
# an empty argument after the others.
function(expect status stdout_regex stderr_regex)
  cmake_parse_arguments(PARSE_ARGV 3 run "EMPTY_LAST" "LIMIT;IN;ENV;COMMAND;STDOUT" "")
  set(args ${run_UNPARSED_ARGUMENTS})
  set(limit 60)
  if(run_LIMIT)
    set(limit ${run_LIMIT})
  endif()
  set(dir "${WORK_DIR}")
  if(run_IN)
    set(dir "${run_IN}")
  endif()
  set(run_with ${command})
  if(run_COMMAND)
    string(REPLACE "," ";" run_with "${run_COMMAND}")
  endif()
  set(env "")
  if(run_ENV)
    set(env "${CMAKE_COMMAND}" -E env "${run_ENV}")
  endif()
  # Through files: execute_process's own variables would turn CR LF into LF.
  file(WRITE "${WORK_DIR}/stdout" "")
  set(stdout_file "${WORK_DIR}/stdout")
  if(run_STDOUT)
    set(stdout_file "${run_STDOUT}")
  endif()
  set(streams OUTPUT_FILE "${stdout_file}" ERROR_FILE "${WORK_DIR}/stderr")
  if(run_EMPTY_LAST)
    execute_process(COMMAND ${env} ${run_with} ${args} "" WORKING_DIRECTORY "${dir}"
      ${streams} RESULT_VARIABLE got TIMEOUT ${limit})
    list(APPEND args "''")
  else()
    execute_process(COMMAND ${env} ${run_with} ${args} WORKING_DIRECTORY "${dir}"
      ${streams} RESULT_VARIABLE got TIMEOUT ${limit})
  endif()
  file(READ "${WORK_DIR}/stdout" out)
  file(READ "${WORK_DIR}/stderr" err)
  file(READ "${WORK_DIR}/stdout" out_bytes HEX)  # file(READ) as text drops CR too
  file(READ "${WORK_DIR}/stderr" err_bytes HEX)
  if(NOT got STREQUAL "${status}" OR NOT out MATCHES "${stdout_regex}" OR NOT err MATCHES "${stderr_regex}"
     OR out_bytes MATCHES "^(..)*0d" OR err_bytes MATCHES "^(..)*0d")
    string(APPEND failures "\nmachine-id ${args} (in ${dir}, at most ${limit} s)\n"
                           "  status ${got}, expected ${status}\n"
                           "  stdout [${out}], expected /${stdout_regex}/, no CR\n"
                           "  stderr [${err}], expected /${stderr_regex}/, no CR\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# The identifier, as the reference reads it.
execute_process(COMMAND ${reference} OUTPUT_VARIABLE identifier RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR identifier STREQUAL "")
  message(FATAL_ERROR "the reference gave nothing (status ${status})")
endif()
string(STRIP "${identifier}" identifier)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" identifier_regex "${identifier}")

# The processors the probe must run on where this machine's processors are
# of one kind (no cpu_atom device, one size of level 3 cache): all this test
# may use, the helper being left unbound. Elsewhere processor 0's kind, which
# the table over fixture topologies holds the library to.
file(STRINGS /proc/self/status allowed REGEX "^Cpus_allowed_list:")
string(REGEX REPLACE "^Cpus_allowed_list:[ \t]*" "" allowed "${allowed}")
string(REPLACE "," ";" allowed "${allowed}")
set(helper_cpus "")
foreach(range IN LISTS allowed)
  string(REPLACE "-" ";" range "${range}")
  list(GET range 0 first)
  list(GET range -1 last)
  foreach(cpu RANGE ${first} ${last})
    string(APPEND helper_cpus " ${cpu}")
  endforeach()
endforeach()
file(GLOB level3_sizes /sys/devices/system/cpu/cpu*/cache/index3/size)
set(sizes "")
foreach(file IN LISTS level3_sizes)
  file(READ "${file}" size)
  list(APPEND sizes "${size}")
endforeach()
list(REMOVE_DUPLICATES sizes)
list(LENGTH sizes size_count)
if(EXISTS /sys/devices/cpu_atom/cpus OR size_count GREATER 1)
  set(helper_cpus "( [0-9]+)+")
endif()

named(helper "${folder}/helper${EXT}")
named(helper_non_ascii "${non_ascii}/helper${EXT}")
foreach(name probe hang flood silent exit3 nulbyte)
  named(${name} "${folder}/${name}${EXT}")
endforeach()
named(missing "${folder}/no-such-helper${EXT}")
set(pair "-?[0-9]+ -?[0-9]+")
expect(0 "^${identifier_regex}\n$" "^$" "${helper}")
expect(0 "^${identifier_regex}\n$" "^$" "${helper_non_ascii}")
expect(0 "^argc 3 ${pair} \\| cpus${helper_cpus}( \\|[^\n]*)?\n$" "^$" "${probe}")
expect(1 "^$" "refused: the helper wrote nothing\n$" "${silent}")
expect(2 "^$" "could not be started\n$" "${missing}")
expect(4 "^$" "wrote more than fits and was stopped, or left running where it may not be signalled\n$" "${flood}")
expect(5 "^$" "the helper failed: [^\n]*\n$" "${exit3}")
expect(5 "^$" "the helper failed: [^\n]*\n$" "${nulbyte}")
expect(7 "^$" "bad argument: [^\n]*\n$" EMPTY_LAST)
# --timeout bounds the whole call: the default of 10 s would outrun the limit.
set(pid_file "${WORK_DIR}/hang.pid")
expect(3 "^$" "did not end in time and was stopped, or left running where it may not be signalled\n$" LIMIT 5 ENV "PROBE_PID_FILE=${pid_file}"
       --timeout 500 "${hang}")
# --verbose tells the pair on stderr alone.
expect(0 "^${identifier_regex}\n$" "^challenge -?[0-9]+\nresponse -?[0-9]+\n$" --verbose "${helper}")
# --key gives the helpers' key at run time: the tree's reads the identifier,
# another (one constant off) is refused by the helper, one the library
# refuses is status 9, a narrow band is warned of, and --pair answers under
# the key given (2c + 1 under 0,1,0,1).
string(REGEX REPLACE "^([0-9]+)" "" key_rest "${KEY}")
string(REGEX MATCH "^[0-9]+" key_first "${KEY}")
math(EXPR key_first "${key_first} ^ 1")
expect(0 "^${identifier_regex}\n$" "^$" --key "${KEY}" "${helper}")
expect(1 "^$" "^machine-id: [^\n]*: refused: the helper wrote nothing\n$" --key "${key_first}${key_rest}" "${helper}")
expect(9 "^$" "^machine-id: --key 0,524288,0,1: bad key: [^\n]*\n$" --key 0,524288,0,1 "${helper}")
expect(1 "^$" "^machine-id: warning: the key's band of agreed challenges is \\[-2\\^12, 2\\^12\\)\nmachine-id: [^\n]*: refused"
       --key 0,262144,0,1 "${helper}")
expect(0 "^77 155\n$" "^$" --pair --key 0,1,0,1 77)
expect(0 "^-?[0-9]+ -?[0-9]+\n$" "^$" --pair --key "${KEY}")
# A bare name is the file beside machine-id, not one in the working directory.
expect(0 "^${identifier_regex}\n$" "^$" IN "${planted}" COMMAND "${emulator};${folder}/${program_name}"
       "helper${EXT}")
expect(2 "^$" "could not be started\n$" IN "${planted}" COMMAND "${emulator};${folder}/${program_name}"
       "only-planted${EXT}")
expect(0 "^usage: machine-id " "^$" --help)
expect(0 "^machine-id ${VERSION}\n$" "^$" --version)
expect(0 "^${pair}\n$" "^$" --pair)
expect(0 "^77 -?[0-9]+\n$" "^$" --pair 77)
# A usage error says what was wrong, then the synopsis.
set(usage "\nusage: machine-id \\[--app ID\\][^\n]*\n[^\n]*--pair[^\n]*\n[^\n]*--help[^\n]*\n$")
expect(64 "^$" "^machine-id: --pair takes one CHALLENGE at most, not also 88${usage}" --pair 77 88)
expect(64 "^$" "^machine-id: no HELPER given${usage}")
expect(0 "^usage: machine-id " "^$" -h)
expect(64 "^$" "^machine-id: --timeout takes 1 to 4294967295 \\(ms\\), not 0${usage}"
       --timeout 0 "${helper}")
expect(64 "^$" "^machine-id: unknown option --bogus${usage}" --bogus "${helper}")
expect(64 "^$" "^machine-id: a value must follow --timeout${usage}" --timeout)
expect(64 "^$" "^machine-id: --help takes no other argument${usage}" --help --version)
expect(64 "^$" "^machine-id: --help takes no other argument${usage}" --verbose --help)
expect(64 "^$" "^machine-id: --pair takes no other argument${usage}" --timeout 500 --pair)
expect(64 "^$" "^machine-id: one HELPER only, not also extra${usage}" "${helper}" extra)
expect(64 "^$" "^machine-id: one HELPER only, not also " --verbose "${helper}" "${helper}")
expect(64 "^$" "^machine-id: --key takes FIRST,MULTIPLIER,SECOND,ADDEND, not 1,2,3${usage}" --key 1,2,3 "${helper}")
expect(64 "^$" "^machine-id: --key takes FIRST,MULTIPLIER,SECOND,ADDEND, not 1,2,3,4,5${usage}" --key 1,2,3,4,5 "${helper}")
expect(64 "^$" "^machine-id: --key takes four decimals from 0 to 2147483647, not 1,2,3,2147483648${usage}"
       --key 1,2,3,2147483648 "${helper}")
expect(64 "^$" "^machine-id: --key takes four decimals [^\n]*, not 1,,3,4${usage}" --key 1,,3,4 "${helper}")
expect(64 "^$" "^machine-id: given twice: --key${usage}" --key 0,1,0,1 --key 0,1,0,1 "${helper}")
# Each option once: a second --app or --timeout would silently replace the first.
expect(64 "^$" "^machine-id: given twice: --app${usage}" --app one --app two "${helper}")
expect(64 "^$" "^machine-id: given twice: --timeout${usage}" --timeout 500 --timeout 600 "${helper}")
expect(64 "^$" "^machine-id: given twice: --verbose${usage}" --verbose --verbose "${helper}")
# "--" ends the options: the helper that follows is read, and so is one
# whose name begins with "--" (a bare name, beside machine-id).
expect(0 "^${identifier_regex}\n$" "^$" --timeout 5000 -- "${helper}")
expect(0 "^${identifier_regex}\n$" "^$" COMMAND "${emulator};${folder}/${program_name}"
       -- "--dashed${EXT}")
expect(64 "^$" "^machine-id: unknown option --dashed${EXT}${usage}"
       COMMAND "${emulator};${folder}/${program_name}" "--dashed${EXT}")
expect(64 "^$" "^machine-id: no HELPER given${usage}" --)
# The whole 32-bit range, and not a number past it that wraps at 2^64 to 500
# or to 77.
expect(0 "^${identifier_regex}\n$" "^$" --timeout 4294967295 "${helper}")
expect(64 "^$" "^machine-id: --timeout takes [^\n]*, not 4294967296${usage}" --timeout 4294967296 "${helper}")
expect(64 "^$" "^machine-id: --timeout takes " --timeout 18446744073709552116 "${helper}")
expect(64 "^$" "^machine-id: CHALLENGE is a decimal from -2147483648 to 2147483647, not 18446744073709551693${usage}"
       --pair 18446744073709551693)
# stdout that takes nothing: a status of its own, and why on stderr.
set(write_error "^machine-id: cannot write to stdout: [^\n]+\n$")
foreach(args "${helper}" "--pair" "--pair;77" "--help" "--version")
  expect(74 "^$" "${write_error}" STDOUT /dev/full ${args})
endforeach()
# A reader that has gone is the same write error, not the end of machine-id
# by SIGPIPE (141 in a shell): the reader ends before machine-id writes.
if(NOT WINDOWS_PATHS)
  foreach(args "${helper}" "--help")
    execute_process(COMMAND sh -c "sleep 1; exec \"$@\"" sh ${command} ${args} COMMAND true
      RESULTS_VARIABLE statuses ERROR_VARIABLE err TIMEOUT 60)
    list(GET statuses 0 got)
    if(NOT got STREQUAL "74" OR NOT err MATCHES "${write_error}")
      string(APPEND failures "\nmachine-id ${args} into a closed pipe: status ${got}, expected 74\n"
                             "  stderr [${err}], expected /${write_error}/")
    endif()
  endforeach()
endif()

# Nothing the probe started outlives the call (the Linux probe writes its
# process ID; a zombie has ended).
if(NOT WINDOWS_PATHS)
  file(STRINGS "${pid_file}" pids)
  if(NOT pids)
    string(APPEND failures "\nthe hanging probe wrote no process ID")
  endif()
  foreach(pid IN LISTS pids)
    if(EXISTS "/proc/${pid}/stat")
      file(READ "/proc/${pid}/stat" stat)
      if(NOT stat MATCHES "\\) Z ")
        string(APPEND failures "\nprocess ${pid} still runs after the timeout: ${stat}")
      endif()
    endif()
  endforeach()
endif()

# With no random source nothing is started, and no pair printed.
if(NO_RANDOM)
  set(pid_file "${WORK_DIR}/no-random.pid")
  expect(6 "^$" "random source failed" COMMAND "${NO_RANDOM}" --pair)
  expect(6 "^$" "random source failed" COMMAND "${NO_RANDOM}" ENV "PROBE_PID_FILE=${pid_file}" "${probe}")
  if(EXISTS "${pid_file}")
    string(APPEND failures "\nwith no random source the probe was started")
  endif()
endif()

if(NO_CRYPTO)
  # The identifier is read, then not derived: status 8, and nothing of it shown.
  expect(8 "^$" "^machine-id: [^\n]*: the system's crypto failed: no identifier derived\n$"
         COMMAND "${NO_CRYPTO}" --app example "${helper}")
  expect(0 "^${identifier_regex}\n$" "^$" COMMAND "${NO_CRYPTO}" "${helper}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
