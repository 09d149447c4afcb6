# SPDX-License-Identifier: MIT
# The key another build tree was configured with: each HANDSHAKE_* entry of
# its cache (a CMakeCache.txt) as the variable prefix + name in the caller's
# scope, whatever type the entry has (an untyped -D stays UNINITIALIZED until
# the tree itself types it); nothing set for a name the cache lacks.
function(handshake_key_of_tree cache prefix)
  file(STRINGS "${cache}" entries REGEX "^HANDSHAKE_[A-Z_]+:[A-Z]+=")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([A-Z_]+):[A-Z]+=(.*)$" _ "${entry}")
    set(${prefix}${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
endfunction()
