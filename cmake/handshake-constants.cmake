# SPDX-License-Identifier: MIT
# The four handshake constants are the key shared with the calling program, so
# they come from the build, never from the source. Each must be a decimal
# integer in [0, 2^31); the multiplier and the addend must be above zero.
#
# Give all four (-DHANDSHAKE_FIRST_MASK=... and so on, typed or not, or from
# a preset), or none; a parent project may instead set all four as its own
# variables, which are then taken whole. A tree given none takes the key of
# the host tree beside it (MACHINE_ID_HOST_BUILD_DIR, whose programs the
# other trees' tests start), or, without one, makes a key of its own from the
# system's random source: no two checkouts share a key by accident, and none
# is ever published with the sources.
include("${CMAKE_CURRENT_LIST_DIR}/renamed-setting.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/handshake-key-of-tree.cmake")
set(handshake_names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
machine_id_renamed_setting(HOST_BUILD_DIR MACHINE_ID_HOST_BUILD_DIR)
set(MACHINE_ID_HOST_BUILD_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/host" CACHE PATH
  "Build tree of the host preset: its key is taken by a tree given none, and its runners and native programs drive the cross trees' tests")
get_filename_component(MACHINE_ID_HOST_BUILD_DIR "${MACHINE_ID_HOST_BUILD_DIR}" ABSOLUTE)

# A parent's variable is one that is not (or not only) this tree's cache
# entry: set() in the parent, before add_subdirectory or FetchContent.
set(handshake_given "")
set(handshake_from_parent "")
foreach(name IN LISTS handshake_names)
  if(DEFINED ${name} AND (NOT DEFINED CACHE{${name}} OR NOT "${${name}}" STREQUAL "$CACHE{${name}}"))
    list(APPEND handshake_from_parent ${name})
  endif()
  if(DEFINED CACHE{${name}})
    list(APPEND handshake_given ${name})
  endif()
endforeach()
# Once a parent's key has been taken, every value it sets is its own, even
# one that equals what the cache holds from the last configure: a parent
# that changes one value has its new key taken whole.
if(handshake_from_parent OR MACHINE_ID_KEY_FROM_PARENT)
  set(handshake_from_parent "")
  foreach(name IN LISTS handshake_names)
    if(DEFINED ${name})
      list(APPEND handshake_from_parent ${name})
    endif()
  endforeach()
  set(handshake_given ${handshake_from_parent})
endif()
list(LENGTH handshake_given handshake_given_count)

if(handshake_given_count EQUAL 4)
  # Typed here, so that every tree reading this one's cache finds a STRING;
  # a parent's values are kept in the cache too, for the same reason.
  foreach(name IN LISTS handshake_names)
    if(handshake_from_parent)
      set(${name} "${${name}}" CACHE STRING "Handshake key: ${name}" FORCE)
    else()
      set(${name} "$CACHE{${name}}" CACHE STRING "Handshake key: ${name}")
    endif()
  endforeach()
  if(handshake_from_parent)
    set(MACHINE_ID_KEY_FROM_PARENT ON CACHE INTERNAL "The key is the parent project's")
    message(STATUS "The key is the parent project's HANDSHAKE_* variables, all four taken.")
  endif()
endif()

if(handshake_given_count EQUAL 0)
  get_filename_component(handshake_this_tree "${CMAKE_CURRENT_BINARY_DIR}" ABSOLUTE)
  set(handshake_host_cache "${MACHINE_ID_HOST_BUILD_DIR}/CMakeCache.txt")
  if(NOT handshake_this_tree STREQUAL MACHINE_ID_HOST_BUILD_DIR AND EXISTS "${handshake_host_cache}")
    handshake_key_of_tree("${handshake_host_cache}" handshake_key_)
    set(handshake_key_source "the host tree's (${MACHINE_ID_HOST_BUILD_DIR})")
  endif()
  if(NOT DEFINED handshake_key_HANDSHAKE_ADDEND)
    # 16 bytes, 78 bits of them used. The ranges keep every challenge from
    # -65536 to 65535 agreed: with the first mask below 2^16 the masked
    # challenge stays within 2^16 of zero, times a multiplier of at most
    # 2^14 within 2^30, and both masks and the addend below 2^24 leave the
    # sum inside the signed 32-bit range.
    file(READ "/dev/urandom" handshake_random LIMIT 16 HEX)
    string(LENGTH "${handshake_random}" handshake_random_length)
    if(NOT handshake_random_length EQUAL 32)
      message(FATAL_ERROR "No key given and no random source (/dev/urandom) to make one: "
                          "give -DHANDSHAKE_FIRST_MASK=... -DHANDSHAKE_MULTIPLIER=... "
                          "-DHANDSHAKE_SECOND_MASK=... -DHANDSHAKE_ADDEND=...")
    endif()
    set(handshake_offsets 0 8 16 24)
    set(handshake_ranges 65536 16384 16777216 16777215)
    set(handshake_lowest 0 1 0 1)
    foreach(name offset range add IN ZIP_LISTS handshake_names handshake_offsets handshake_ranges handshake_lowest)
      string(SUBSTRING "${handshake_random}" ${offset} 8 word)
      math(EXPR value "0x${word} % ${range} + ${add}")
      set(handshake_key_${name} "${value}")
    endforeach()
    set(handshake_key_source "made from the system's random source for this tree")
  endif()
  foreach(name IN LISTS handshake_names)
    set(${name} "${handshake_key_${name}}" CACHE STRING "Handshake key: ${name}")
  endforeach()
  # Inside another project a key nobody chose would go into its program.
  set(handshake_no_key_level STATUS)
  if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    set(handshake_no_key_level WARNING)
  endif()
  message(${handshake_no_key_level} "No key given: this tree's key is ${handshake_key_source}. "
    "It is in this tree's cache and in the kit it builds; give every tree whose programs "
    "must agree the same -DHANDSHAKE_* values, or as a parent project set all four HANDSHAKE_* "
    "variables before adding this one (docs/integrating.md).")
elseif(NOT handshake_given_count EQUAL 4)
  set(handshake_missing ${handshake_names})
  list(REMOVE_ITEM handshake_missing ${handshake_given})
  message(FATAL_ERROR "Only part of the key is given (${handshake_given}): give all four "
                      "HANDSHAKE_* values, or none for a key of this tree's own; missing: "
                      "${handshake_missing}")
endif()

function(handshake_check_constant name minimum)
  set(value "${${name}}")
  set(message "${name} must be a decimal integer from ${minimum} to 2147483647, not '${value}'")
  if(NOT value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${message}")
  endif()
  # 0777 reads as 777 here but as 511 to a C programmer: refuse to guess.
  if(value MATCHES "^0[0-9]")
    message(FATAL_ERROR "${name} must be a decimal integer without leading zeros, not "
                        "'${value}': octal or decimal? Write the decimal value without them.")
  endif()
  # At most ten digits, so that the range test stays inside 64-bit arithmetic.
  string(LENGTH "${value}" digits)
  if(digits GREATER 10)
    message(FATAL_ERROR "${message}")
  endif()
  if(value LESS minimum OR value GREATER 2147483647)
    message(FATAL_ERROR "${message}")
  endif()
  set(${name}_VALUE "${value}" PARENT_SCOPE)
endfunction()

handshake_check_constant(HANDSHAKE_FIRST_MASK 0)
handshake_check_constant(HANDSHAKE_MULTIPLIER 1)
handshake_check_constant(HANDSHAKE_SECOND_MASK 0)
handshake_check_constant(HANDSHAKE_ADDEND 1)

# The key's band of agreed challenges (cmake/key-band.cmake). A made key's
# band is at least 2^16; below 2^12 a recorded pair comes round too often for
# a challenge to be fresh, and the key is refused. The library
# refuses and takes the same keys when one is given at run time
# (machine_id_key_band), held to this by the tests over their table of keys.
include("${CMAKE_CURRENT_LIST_DIR}/key-band.cmake")
machine_id_key_band(handshake_k ${HANDSHAKE_FIRST_MASK_VALUE} ${HANDSHAKE_MULTIPLIER_VALUE}
  ${HANDSHAKE_SECOND_MASK_VALUE} ${HANDSHAKE_ADDEND_VALUE})
set(MACHINE_ID_KEY_BAND_BITS ${handshake_k})  # -1: not even [-1, 0]
if(handshake_k LESS 0)
  set(handshake_band "none: not even [-1, 0] is agreed by both forms")
else()
  math(EXPR handshake_count "2 << ${handshake_k}")
  set(handshake_band "[-2^${handshake_k}, 2^${handshake_k}), ${handshake_count} challenges")
endif()
if(handshake_k LESS 12)
  message(FATAL_ERROR "The key's band of agreed challenges is ${handshake_band}: narrower than "
                      "the least accepted, [-2^12, 2^12), so a caller would send the same few "
                      "pairs again and again. Make the first mask, the multiplier, the second "
                      "mask or the addend smaller, or give no key to have one made.")
elseif(handshake_k LESS 16)
  message(WARNING "The key's band of agreed challenges is ${handshake_band}, narrower than "
                  "the [-2^16, 2^16) of a made key: fresh challenges repeat sooner, and a "
                  "recorded pair is good for one call in ${handshake_count}.")
endif()
