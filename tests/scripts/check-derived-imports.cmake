# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A universal library's slices import, beside what another library of the
# kit defines or imports, exactly the names given: each of them, and no other.
#   -DNM=llvm-nm -DLIBRARY=universal archive -DBESIDE=universal archive -DNEW=_name,...
string(REPLACE "," ";" new "${NEW}")
list(SORT new)
function(symbols out file arch which)
  execute_process(COMMAND "${NM}" --arch=${arch} ${which} -j "${file}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read the ${arch} slice of ${file}")
  endif()
  string(REGEX REPLACE "[^\n]*:\n" "" listing "${listing}")  # member names
  string(REPLACE "\n" ";" listing "${listing}")
  list(REMOVE_ITEM listing "")
  list(REMOVE_DUPLICATES listing)
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(arch x86_64 arm64)
  symbols(imported "${LIBRARY}" ${arch} --undefined-only)
  symbols(defined "${LIBRARY}" ${arch} --defined-only)
  symbols(beside_defined "${BESIDE}" ${arch} --defined-only)
  symbols(beside_imported "${BESIDE}" ${arch} --undefined-only)
  list(REMOVE_ITEM imported ${defined} ${beside_defined} ${beside_imported})
  list(SORT imported)
  if(NOT imported STREQUAL new)
    list(APPEND problems "${arch}: imports [${imported}] beside the query's, not [${new}]")
  endif()
endforeach()
if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${LIBRARY}:\n  ${problems}")
endif()
message(STATUS "${LIBRARY}: both slices import ${new} beside what the query imports")
