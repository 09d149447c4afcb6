# SPDX-License-Identifier: MIT
# A cache setting renamed to carry the project's prefix: a value still given
# under the old name is taken for the new one, saying so, and the old entry
# leaves the cache, so that it cannot shadow a later -D of the new name.
include_guard(GLOBAL)
function(machine_id_renamed_setting old new)
  if(DEFINED CACHE{${old}} AND "$CACHE{${old}}" STREQUAL "")
    unset(${old} CACHE)  # an old tree's unset entry: nothing to take
  elseif(DEFINED CACHE{${old}})
    message(DEPRECATION "-D${old} is deprecated: it is now -D${new}; taking ${old}=$CACHE{${old}}")
    get_property(type CACHE ${old} PROPERTY TYPE)
    if(type STREQUAL "UNINITIALIZED")
      set(type STRING)
    endif()
    get_property(help CACHE ${old} PROPERTY HELPSTRING)
    set(${new} "$CACHE{${old}}" CACHE ${type} "${help}" FORCE)
    unset(${old} CACHE)
  endif()
endfunction()
