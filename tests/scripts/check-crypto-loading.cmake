# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# machine-id as its caller runs it, with the dynamic loader telling on
# stderr (LD_DEBUG=files) each library it loads: without --app no crypto
# library is loaded; with --app Nettle is loaded only where the library
# loads it on the first derivation (NETTLE=loaded), never where its code
# is linked in. Both print an identifier and end with status 0.
#   -DMACHINE_ID=machine-id -DHELPER=helper program -DNETTLE=linked|loaded
set(crypto "(libnettle|libhogweed|libcrypto|libgnutls|libsodium)[.]so")
foreach(app "" "com.example.licence-server")
  set(arguments "${HELPER}")
  set(expect_loaded FALSE)
  if(NOT app STREQUAL "")
    set(arguments --app "${app}" "${HELPER}")
    if(NETTLE STREQUAL "loaded")
      set(expect_loaded TRUE)
    endif()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LD_DEBUG=files "${MACHINE_ID}" ${arguments}
    OUTPUT_VARIABLE out ERROR_VARIABLE loader RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^[^\n]+\n$")
    message(FATAL_ERROR "machine-id ${arguments}: status ${status}, stdout [${out}]")
  endif()
  set(loaded FALSE)
  if(loader MATCHES "file=[^ ]*${crypto}")
    set(loaded TRUE)
  endif()
  if(NOT loaded STREQUAL expect_loaded)
    message(FATAL_ERROR "machine-id ${arguments} (Nettle ${NETTLE}): a crypto library loaded: "
      "${loaded}, expected ${expect_loaded}; the loader said:\n${loader}")
  endif()
endforeach()
message(STATUS "machine-id loads a crypto library only on --app, and only where Nettle is loaded")
