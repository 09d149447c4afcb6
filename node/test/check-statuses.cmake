# SPDX-License-Identifier: MIT
# The package names every status of the library's enum, the statuses' one
# reference (caller/machine_id_query.h): the add-on's table of Error codes,
# the TypeScript type of those codes and the README's table, each every
# status but machine_id_read, and no other.
#   cmake -DSOURCE_DIR=... -P check-statuses.cmake
file(READ "${SOURCE_DIR}/caller/machine_id_query.h" header)
string(REGEX MATCH "typedef enum machine_id_status {[^}]*}" enum "${header}")
string(REGEX MATCHALL "machine_id_[a-z_0-9]+ = [0-9]+" statuses "${enum}")
list(TRANSFORM statuses REPLACE " = [0-9]+$" "")
list(REMOVE_ITEM statuses machine_id_read)
if(NOT statuses)
  message(FATAL_ERROR "no statuses in caller/machine_id_query.h")
endif()
list(SORT statuses)

# place@file@regular expression whose first group is a status's name
set(places
  "the add-on's table@node/src/addon.c@\\[(machine_id_[a-z_0-9]+)\\] = \"machine_id_[a-z_0-9]+\""
  "index.d.ts@node/index.d.ts@[|] '(machine_id_[a-z_0-9]+)'"
  "the README's table@node/README.md@\n[|] `(machine_id_[a-z_0-9]+)` [|]")
set(problems "")
foreach(place IN LISTS places)
  string(REPLACE "@" ";" place "${place}")
  list(GET place 0 what)
  list(GET place 1 file)
  list(GET place 2 pattern)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX MATCHALL "${pattern}" matches "${text}")
  set(named "")
  foreach(match IN LISTS matches)
    string(REGEX MATCH "${pattern}" _ "${match}")
    list(APPEND named "${CMAKE_MATCH_1}")
  endforeach()
  list(REMOVE_ITEM named machine_id_read)
  list(SORT named)
  if(NOT named STREQUAL statuses)
    string(APPEND problems "\n${what} (${file}) names ${named}\n  the header has ${statuses}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the package does not name the library's statuses:${problems}")
endif()
message(STATUS "the add-on, the types and the README name the statuses: ${statuses}")
