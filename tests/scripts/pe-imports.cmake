# SPDX-License-Identifier: MIT
# What a PE file imports, read from `objdump -p`: the DLLs (lower-case) into
# dlls_var and each function as dll:name into imports_var. Each table line
# holds an address, a hint (and in newer objdumps an ordinal), the name last.
function(pe_imports dump dlls_var imports_var)
  string(REPLACE "\n" ";" lines "${dump}")
  set(dlls "")
  set(imports "")
  set(dll "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND dlls "${dll}")
    elseif(line STREQUAL "")
      set(dll "")
    elseif(dll AND line MATCHES "^[ \t]*[0-9a-f]+[ \t].*[ \t]([A-Za-z_][A-Za-z_0-9@]*)$")
      list(APPEND imports "${dll}:${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${dlls_var} "${dlls}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()
