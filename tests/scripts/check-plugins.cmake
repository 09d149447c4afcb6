# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A host program in a folder of its own, with a decoy under the helper's
# name beside it, loads modules that each lie in a folder of their own
# beside their helper, and calls each one's entry point with the bare name:
# each must print what its own helper answers.
#   -DHOST= -DMODE=local|global -DHELPER_NAME=bare name -DDECOY=program -DWORK_DIR=
#   -DMODULES=module|helper[+file beside...]|expected line^module|...
#     (expected "status text"; "@reference" in it stands for what REFERENCE prints)
#   [-DREFERENCE=command (a list)] [-DEMULATOR=] [-DWINDOWS_PATHS=ON: Wine's Z: paths]
#   [-DRELATIVE=ON: each module named by its path from the working directory]
file(REMOVE_RECURSE "${WORK_DIR}")

# Lays file out as folder/name.
function(place file folder name)
  file(MAKE_DIRECTORY "${folder}")
  # Writable by their owner alone, whatever the umask: a helper is looked
  # for only in such folders.
  file(CHMOD "${WORK_DIR}" "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(COPY_FILE "${file}" "${folder}/${name}")
  file(CHMOD "${folder}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

get_filename_component(host_name "${HOST}" NAME)
place("${HOST}" "${WORK_DIR}/host" "${host_name}")
place("${DECOY}" "${WORK_DIR}/host" "${HELPER_NAME}")

set(reference "")
if(REFERENCE)
  execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE reference RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "the reference ${REFERENCE} failed: ${failed}")
  endif()
endif()

string(REPLACE "^" ";" modules "${MODULES}")
set(arguments "")
set(expected "")
set(index 0)
foreach(module IN LISTS modules)
  string(REPLACE "|" ";" parts "${module}")
  list(GET parts 0 file)
  list(GET parts 1 helpers)
  list(GET parts 2 line)
  set(folder "${WORK_DIR}/module-${index}")
  get_filename_component(name "${file}" NAME)
  place("${file}" "${folder}" "${name}")
  string(REPLACE "+" ";" helpers "${helpers}")
  list(POP_FRONT helpers helper)
  place("${helper}" "${folder}" "${HELPER_NAME}")
  foreach(beside IN LISTS helpers)
    get_filename_component(beside_name "${beside}" NAME)
    place("${beside}" "${folder}" "${beside_name}")
  endforeach()
  set(path "${folder}/${name}")
  if(RELATIVE)
    set(path "module-${index}/${name}")
  elseif(WINDOWS_PATHS)
    set(path "Z:${path}")
  endif()
  list(APPEND arguments "${path}")
  string(REPLACE "@reference" "${reference}" line "${line}")
  string(APPEND expected "${line}\n")
  math(EXPR index "${index} + 1")
endforeach()

set(emulator "")
if(EMULATOR)
  set(emulator "${EMULATOR}")
endif()
execute_process(COMMAND ${emulator} "${WORK_DIR}/host/${host_name}" ${MODE} "${HELPER_NAME}" ${arguments}
  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" out "${out}")
string(REGEX REPLACE " \n" "\n" out "${out}")  # a status with no text
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${host_name} ${MODE} ${HELPER_NAME} ${arguments}\n"
    "exited ${status}, wrote:\n${out}\nwanted:\n${expected}stderr:\n${err}")
endif()
message(STATUS "${MODE}: each module read its own helper's answer:\n${out}")
