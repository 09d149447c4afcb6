# SPDX-License-Identifier: MIT
# A cache setting renamed to carry the project's prefix: a value still given
# under the old name is taken for the new one, saying so, and the old entry
# leaves the cache, so that it cannot shadow a later -D of the new name; at
# top level only.
include_guard(GLOBAL)
function(machine_id_renamed_setting old new)
  # Inside another project an old name is that project's own setting.
  get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT CMAKE_SOURCE_DIR STREQUAL root)
    return()
  endif()
  if(DEFINED CACHE{${old}} AND "$CACHE{${old}}" STREQUAL "")
    unset(${old} CACHE)  # an old tree's unset entry: nothing to take
  elseif(DEFINED CACHE{${old}})
    message(DEPRECATION "-D${old} is deprecated: it is now -D${new}; taking ${old}=$CACHE{${old}}")
    get_property(type CACHE ${old} PROPERTY TYPE)
    if(type STREQUAL "UNINITIALIZED")
      set(type PATH)  # each renamed setting is a folder
    endif()
    get_property(help CACHE ${old} PROPERTY HELPSTRING)
    set(${new} "$CACHE{${old}}" CACHE ${type} "${help}" FORCE)
    unset(${old} CACHE)
  endif()
endfunction()
