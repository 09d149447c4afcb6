# SPDX-License-Identifier: MIT
# What npm pack puts in the package made of FOLDER: exactly the loader, the
# types, the README, the licence, package.json and an add-on for each of
# PREBUILDS (a list of prebuilds/ folders); so no key header, no
# machine-id and no helper, whatever else lies in FOLDER. With DECOYS, such
# files are put there first, beside the add-ons too, for the check to leave out.
#   cmake -DNPM=... -DFOLDER=... -DPREBUILDS=linux-x64;... [-DDECOYS=ON] -P check-pack.cmake
set(expected LICENSE README.md index.d.ts index.js package.json)
foreach(prebuild IN LISTS PREBUILDS)
  list(APPEND expected "prebuilds/${prebuild}/machine_id.node")
  if(DECOYS)
    foreach(decoy machine_id_key.h machine-id machine-id.exe cpu-fingerprint.exe platform-uuid)
      file(WRITE "${FOLDER}/prebuilds/${prebuild}/${decoy}" "decoy\n")
    endforeach()
  endif()
endforeach()
if(DECOYS)
  file(WRITE "${FOLDER}/machine_id_key.h" "#define HANDSHAKE_ADDEND 1\n")
  file(WRITE "${FOLDER}/include/machine_id_key.h" "#define HANDSHAKE_ADDEND 1\n")
  file(WRITE "${FOLDER}/bin/machine-id" "decoy\n")
endif()
execute_process(COMMAND "${NPM}" pack --dry-run --json --ignore-scripts WORKING_DIRECTORY "${FOLDER}"
  OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm pack --dry-run in ${FOLDER} failed:\n${errors}")
endif()
string(JSON count LENGTH "${json}" 0 files)
set(packed "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" 0 files ${i} path)
  list(APPEND packed "${file}")
endforeach()
list(SORT packed)
list(SORT expected)
if(NOT packed STREQUAL expected)
  list(JOIN packed "\n  " packed)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "npm pack puts in\n  ${packed}\nin place of\n  ${expected}")
endif()
message(STATUS "npm pack puts in exactly: ${expected}")
