# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# An integrator's program that derives (tests/consumer/consumer_derived.c),
# built against the installed and moved kit through find_package with the
# derived component and through pkg-config's machine_id_derived (the system's
# own .pc files still found), must print what machine-id --app
# prints.
#   -DSOURCE_DIR= -DBUILD_DIR=this tree -DWORK_DIR=scratch folder -DGENERATOR=
#   -DC_COMPILER= -DPKG_CONFIG= -DHELPER= -DREFERENCE=machine-id
#   [-DREFERENCE_HELPER=the helper the reference reads, HELPER unless given]
#   For a cross-built kit: [-DTOOLCHAIN=file] [-DEMULATOR=program (a list)] [-DSUFFIX=.exe]
#   [-DWINDOWS_PATHS=ON]
set(consumer_dir "${SOURCE_DIR}/tests/consumer")
set(app "com.example.licence-server")
file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")

installed_kit(kit)

# find_package, COMPONENTS derived.
kit_find_options("${kit}" where)
run("configuring the consumer" "${CMAKE_COMMAND}" -S "${consumer_dir}/derived"
    -B "${WORK_DIR}/find-package" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release ${where})
run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/find-package")
set(consumers "${WORK_DIR}/find-package/consumer-derived${SUFFIX}")

# pkg-config, machine_id_derived.
compile_with_pkg_config(machine_id_derived "${consumer_dir}/consumer_derived.c"
  "${WORK_DIR}/pkg-config/consumer-derived${SUFFIX}" ENV "PKG_CONFIG_PATH=${kit}/lib/pkgconfig")
list(APPEND consumers "${WORK_DIR}/pkg-config/consumer-derived${SUFFIX}")

if(NOT REFERENCE_HELPER)
  set(REFERENCE_HELPER "${HELPER}")
endif()
execute_process(COMMAND "${REFERENCE}" --app "${app}" "${REFERENCE_HELPER}" OUTPUT_VARIABLE expected
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT expected MATCHES "^[0-9a-f]+\n$")
  message(FATAL_ERROR "the reference gave [${expected}] (status ${status})")
endif()
set(helper "${HELPER}")
if(WINDOWS_PATHS)
  string(REPLACE "/" "\\" helper "Z:${helper}")
endif()
foreach(consumer IN LISTS consumers)
  execute_process(COMMAND ${EMULATOR} "${consumer}" "${helper}" "${app}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  string(REPLACE "\r\n" "\n" out "${out}")  # a Windows program's text-mode line ending
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "${consumer} ${helper}: status ${status}, stdout [${out}], stderr [${err}]; "
                        "expected 0, [${expected}], []")
  endif()
endforeach()
message(STATUS "find_package and pkg-config consumers derive ${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
