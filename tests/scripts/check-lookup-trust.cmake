# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# One case of the folder rule for a bare name: a helper staged in folders of
# the modes and owners given, beside each caller that looks for it there (a
# program, machine-id, beside itself; a plug-in linking the static kit,
# beside itself; a program linking it, beside the module, and where
# machine_id_locate says the name leads), each run as its user would: the
# status every one of them must get, and the identifier when it is read.
# Other owners are staged by chown: root's alone.
#   -DFOLDERS=mode[:owner],... the folders from the outermost down to the
#     one that holds the callers and the helper (owner root, alice or bob)
#   -DHELPER_FILE=mode[:owner] | link:owner>mode (a link of that owner to the
#     helper in a folder of that mode beside the others; rlink: the same by
#     a relative path; dlink: through a link to that folder) | none
#   -DVIA=link: the callers started by a path through a link to their folder
#   -DRUNNER=root|alice  -DEXPECTED=status
#   -DPROGRAM=machine-id -DSTATIC_CALLER=lookup-caller -DHOST=plugin-host
#   -DPLUGIN=plug-in module -DHELPER=helper program -DHELPER_NAME=bare name
#   -DREFERENCE=the command (a list) that prints the identifier -DWORK_DIR=
set(uid_root 0)
set(uid_alice 65534)
set(uid_bob 65533)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE err)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${failed} ${err}")
  endif()
endfunction()

# Other owners need root; the rule needs the scratch folder's own way from
# the root to be one it trusts (and, run as another user, one it may pass).
execute_process(COMMAND chown -h ${uid_bob}:${uid_bob} "${WORK_DIR}" RESULT_VARIABLE refused
  ERROR_QUIET)
if(refused)
  message(STATUS "SKIP: staging files of other owners needs root (chown refused)")
  return()
endif()
run_or_fail(chown -h 0:0 "${WORK_DIR}")
run_or_fail(chmod 0755 "${WORK_DIR}")
set(dir "${WORK_DIR}")
while(NOT dir STREQUAL "/")
  get_filename_component(dir "${dir}" DIRECTORY)
  execute_process(COMMAND stat -c "%a %u" "${dir}" OUTPUT_VARIABLE mode_owner
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode_owner MATCHES "^([0-7]?)[0-7]([0-7])([0-7]) ([0-9]+)$")
    message(FATAL_ERROR "stat of ${dir} gave ${mode_owner}")
  endif()
  set(owner ${CMAKE_MATCH_4})
  math(EXPR sticky "0${CMAKE_MATCH_1} & 1")
  math(EXPR group_or_others_write "(${CMAKE_MATCH_2} | ${CMAKE_MATCH_3}) & 2")
  math(EXPR others_pass "${CMAKE_MATCH_3} & 1")
  if(NOT owner EQUAL 0 OR (group_or_others_write AND NOT sticky))
    message(STATUS "SKIP: ${dir}, above the scratch folder, is not root's alone (${mode_owner})")
    return()
  endif()
  if(RUNNER STREQUAL "alice" AND NOT others_pass)
    message(STATUS "SKIP: ${dir} cannot be passed by another user (${mode_owner})")
    return()
  endif()
endwhile()

# Sets path's mode and owner from setting, mode[:owner].
function(apply setting path)
  string(REPLACE ":" ";" setting "${setting}")
  list(GET setting 0 mode)
  list(LENGTH setting parts)
  set(owner root)
  if(parts GREATER 1)
    list(GET setting 1 owner)
  endif()
  run_or_fail(chown -h ${uid_${owner}}:${uid_${owner}} "${path}")
  run_or_fail(chmod ${mode} "${path}")
endfunction()

# Copies file to folder/name, for every user to run.
function(place file folder name)
  file(COPY_FILE "${file}" "${folder}/${name}")
  run_or_fail(chmod 0755 "${folder}/${name}")
endfunction()

get_filename_component(host_name "${HOST}" NAME)
get_filename_component(plugin_name "${PLUGIN}" NAME)
file(MAKE_DIRECTORY "${WORK_DIR}/host")
place("${HOST}" "${WORK_DIR}/host" "${host_name}")

string(REPLACE "," ";" folders "${FOLDERS}")
set(where "${WORK_DIR}/chain")
set(chain "")
foreach(folder IN LISTS folders)
  string(APPEND where "/d")
  list(PREPEND chain "${where}=${folder}")  # innermost first: modes last outwards
endforeach()
file(MAKE_DIRECTORY "${where}")
place("${PROGRAM}" "${where}" machine-id)
place("${STATIC_CALLER}" "${where}" lookup-caller)
place("${PLUGIN}" "${where}" "${plugin_name}")
set(helper "${where}/${HELPER_NAME}")
if(HELPER_FILE MATCHES "^(r|d)?link:([a-z]+)>(.+)$")
  set(link_kind "${CMAKE_MATCH_1}")
  set(link_owner "${CMAKE_MATCH_2}")
  set(target_mode "${CMAKE_MATCH_3}")
  file(MAKE_DIRECTORY "${WORK_DIR}/target")
  place("${HELPER}" "${WORK_DIR}/target" "${HELPER_NAME}")
  apply("${target_mode}" "${WORK_DIR}/target")
  set(points "${WORK_DIR}/target/${HELPER_NAME}")
  if(link_kind STREQUAL "r")
    file(RELATIVE_PATH points "${where}" "${points}")
  elseif(link_kind STREQUAL "d")
    file(CREATE_LINK "${WORK_DIR}/target" "${WORK_DIR}/target-link" SYMBOLIC)
    set(points "${WORK_DIR}/target-link/${HELPER_NAME}")
  endif()
  file(CREATE_LINK "${points}" "${helper}" SYMBOLIC)
  run_or_fail(chown -h ${uid_${link_owner}}:${uid_${link_owner}} "${helper}")
elseif(NOT HELPER_FILE STREQUAL "none")
  place("${HELPER}" "${where}" "${HELPER_NAME}")
  apply("${HELPER_FILE}" "${helper}")
endif()
foreach(entry IN LISTS chain)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  apply("${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
endforeach()
set(start "${where}")
if(VIA STREQUAL "link")
  set(start "${WORK_DIR}/via")
  file(CREATE_LINK "${where}" "${start}" SYMBOLIC)
endif()

set(as "")
if(RUNNER STREQUAL "alice")
  set(as setpriv --reuid=${uid_alice} --regid=${uid_alice} --clear-groups)
endif()
execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE identifier RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR identifier STREQUAL "")
  message(FATAL_ERROR "the reference ${REFERENCE} gave nothing (${failed})")
endif()
set(text " ")
if(EXPECTED EQUAL 0)
  set(text " ${identifier}")
endif()

set(problems "")
# Runs the command from the host's folder; what it wrote must be wanted.
function(expect wanted)
  execute_process(COMMAND ${as} ${ARGN} WORKING_DIRECTORY "${WORK_DIR}/host"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT out STREQUAL wanted)
    string(APPEND problems "\n${as} ${ARGN}\n  exited ${status}, wrote [${out}]\n"
      "  wanted [${wanted}]\n  stderr [${err}]")
    set(problems "${problems}" PARENT_SCOPE)
  endif()
endfunction()

# machine-id prints the identifier alone, its status the exit status; with
# --verbose, on stderr first the file the name meant, last why it did not
# start.
set(said "")
if(EXPECTED EQUAL 0)
  set(said "${identifier}\n")
endif()
set(why_not_started_2 "no such file, or no program")
set(why_not_started_9 "another user's or writable by others, or a folder above it is")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" helper_regex "${helper}")
set(told "^helper ${helper_regex}\n")
if(DEFINED why_not_started_${EXPECTED})
  string(APPEND told ".*\nmachine-id: ${helper_regex}: ${why_not_started_${EXPECTED}}\n$")
endif()
execute_process(COMMAND ${as} "${start}/machine-id" --verbose "${HELPER_NAME}"
  WORKING_DIRECTORY "${WORK_DIR}/host" OUTPUT_VARIABLE out ERROR_VARIABLE err
  RESULT_VARIABLE status TIMEOUT 60)
if(NOT status STREQUAL "${EXPECTED}" OR NOT out STREQUAL said OR NOT err MATCHES "${told}")
  string(APPEND problems "\nmachine-id --verbose ${HELPER_NAME} in ${start}: exited ${status}, "
    "wrote [${out}]\n  wanted ${EXPECTED} [${said}]\n  stderr [${err}]\n  wanted /${told}/")
endif()
expect("${EXPECTED}${text}\n" "${WORK_DIR}/host/${host_name}" local "${HELPER_NAME}"
  "${start}/${plugin_name}")
expect("located ${EXPECTED} ${helper}\nquery ${EXPECTED}${text}\n" "${start}/lookup-caller"
  "${HELPER_NAME}")
if(problems)
  message(FATAL_ERROR "folders ${FOLDERS}, helper ${HELPER_FILE} ${VIA}, run as ${RUNNER}:"
    "${problems}")
endif()
message(STATUS "each caller got ${EXPECTED}")
