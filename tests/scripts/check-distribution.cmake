# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The project as a distribution packages it: configured with --prefix /usr
# and the multiarch library folder, built and installed into a DESTDIR under
# a umask that lets anyone write, laid out as LAYOUT says and no more, every
# folder writable by its owner alone, the shared libraries linked by what
# their .pc files say. What holds the key is refused under /usr: at
# configure, and by an install given --prefix /usr; so is a helpers' folder
# anyone may write.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY= -DGENERATOR= -DC_COMPILER= -DPKG_CONFIG=
#   -DREADELF= -DLAYOUT=table -DVERSION= -DKEYED_TREE=a built tree that installs the key
file(REMOVE_RECURSE "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
set(multiarch lib/x86_64-linux-gnu)
set(tree "${WORK_DIR}/tree")
set(root "${WORK_DIR}/root")
set(distribution -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=${multiarch} -DMACHINE_ID_BUILD_TESTS=OFF)

# Runs the command in ARGN, which must fail saying what matches expected.
function(refused what expected)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(NOT failed OR NOT flat MATCHES "${expected}")
    message(FATAL_ERROR "${what} was not refused (status ${failed}), or not for [${expected}]:\n${out}")
  endif()
endfunction()

# The key's header and machine-id under /usr: refused by configure, after it
# warns of the helpers in the folder it gives them...
key_options(key_options)
refused("configuring the kit with its key under /usr"
  "Warning.*helpers, which answer whoever holds this tree's key, install into /usr/libexec/machine-id-helpers.*Error.*prefix /usr, holds this tree's key.*MACHINE_ID_INSTALL_KEY=OFF"
  "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/keyed" ${distribution} ${key_options})
# ... and by the install of a tree that holds it, before it writes anything.
refused("installing a kit that holds the key with --prefix /usr" "prefix /usr, holds this tree's key"
  "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK_DIR}/keyed-root"
  "${CMAKE_COMMAND}" --install "${KEYED_TREE}" --prefix /usr --component caller-kit)
if(EXISTS "${WORK_DIR}/keyed-root")
  message(FATAL_ERROR "the refused install wrote into ${WORK_DIR}/keyed-root")
endif()

# The key-free parts, and the helpers as an application's package holds them.
build_tools("${SOURCE_DIR}" "${tree}" ${distribution} -DMACHINE_ID_INSTALL_KEY=OFF)
run("installing into ${root}" sh -c "umask 0 && DESTDIR=\"$1\" \"$2\" --install \"$3\""
  sh "${root}" "${CMAKE_COMMAND}" "${tree}")

# Laid out as the table says, and nothing more.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
file(STRINGS "${LAYOUT}" lines REGEX "^[a-z]")
set(exact "")
set(below "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[a-z]+ " "" path "${line}")
  string(REPLACE "@MAJOR@" "${major}" path "${path}")
  string(REPLACE "@VERSION@" "${VERSION}" path "${path}")
  if(path MATCHES "/$")
    list(APPEND below "${path}")
  else()
    list(APPEND exact "${path}")
  endif()
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
set(unexpected "")
foreach(path IN LISTS installed)
  if(path IN_LIST exact)
    list(REMOVE_ITEM exact "${path}")
    continue()
  endif()
  set(listed OFF)
  foreach(folder IN LISTS below)
    string(FIND "${path}" "${folder}" at)
    if(at EQUAL 0)
      set(listed ON)
      set(filled_${folder} ON)
    endif()
  endforeach()
  if(NOT listed)
    list(APPEND unexpected "${path}")
  endif()
endforeach()
foreach(folder IN LISTS below)
  if(NOT filled_${folder})
    list(APPEND exact "${folder}")
  endif()
endforeach()
if(exact OR unexpected)
  message(FATAL_ERROR "the install into ${root} lacks [${exact}] and holds what ${LAYOUT} "
                      "does not list: [${unexpected}]")
endif()
run("finding folders others may write" find "${root}" -type d -perm /022)
if(NOT run_output STREQUAL "")
  message(FATAL_ERROR "the install made folders others may write:\n${run_output}")
endif()

# Each shared library's .pc names its file, found where it was installed;
# a program compiled with what the query's says needs it by its SONAME and
# runs with it.
set(pc_env "PKG_CONFIG_LIBDIR=${root}/usr/${multiarch}/pkgconfig" --unset=PKG_CONFIG_PATH)
foreach(library machine_id_query machine_id_derived)
  run("pkg-config ${library}_shared" "${CMAKE_COMMAND}" -E env ${pc_env} "${PKG_CONFIG}" --libs
      ${library}_shared)
  if(NOT run_output MATCHES "-L([^ \n]+) .*-l:(lib${library}\\.so\\.${major})( |\n|$)" OR
     NOT EXISTS "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    message(FATAL_ERROR "${library}_shared.pc names no library of ${root}: ${run_output}")
  endif()
endforeach()
compile_with_pkg_config(machine_id_query_shared "${SOURCE_DIR}/tests/consumer/version.c"
  "${WORK_DIR}/consumer/version" ENV ${pc_env})
run("reading the consumer's dynamic section" "${READELF}" -d "${WORK_DIR}/consumer/version")
if(NOT run_output MATCHES "\\(NEEDED\\)[^\n]*\\[libmachine_id_query\\.so\\.${major}\\]")
  message(FATAL_ERROR "the consumer does not need libmachine_id_query.so.${major}:\n${run_output}")
endif()
run("the consumer" "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${root}/usr/${multiarch}"
    "${WORK_DIR}/consumer/version")
if(NOT run_output STREQUAL "header ${VERSION}\nlibrary ${VERSION}\n")
  message(FATAL_ERROR "the consumer printed [${run_output}]")
endif()

# A helpers' folder anyone may write, already there: the install stops.
file(REMOVE_RECURSE "${root}")
set(helpers "${root}/usr/libexec/machine-id-helpers")
file(MAKE_DIRECTORY "${helpers}")
file(CHMOD "${helpers}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
refused("installing the helpers into a folder anyone may write" "writable by anyone"
  "${CMAKE_COMMAND}" -E env "DESTDIR=${root}" "${CMAKE_COMMAND}" --install "${tree}" --component helpers)
message(STATUS "installed into ${root} as ${LAYOUT} says; pkg-config links the shared library")
file(REMOVE_RECURSE "${WORK_DIR}")
