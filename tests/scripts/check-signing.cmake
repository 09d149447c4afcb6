# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A tree given a certificate signs cpu-fingerprint.exe with SHA-256: the
# signature verifies against that certificate and fails when one byte
# changes, the signed program writes what the unsigned one writes, the
# password is on none of the signer's command lines and in none of the
# tree's files, and a signing that fails leaves no unsigned program behind;
# one that fails for want of a password names the variable that gives it,
# and a certificate without a password signs with none given.
#   -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN= -DOPENSSL= -DOSSLSIGNCODE=
#   -DEMULATOR= -DUNSIGNED=the .exe of this tree -DMACHINE_ID=machine-id of the host tree
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pair.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A throw-away self-signed code-signing certificate, its password only in
# the environment the build inherits.
string(RANDOM LENGTH 32 password)
set(ENV{MACHINE_ID_SIGNING_PASSWORD} "${password}")
execute_process(
  COMMAND "${OPENSSL}" req -x509 -newkey rsa:2048 -nodes -days 2
          -subj "/CN=machine-id-helpers test signer" -addext "extendedKeyUsage=codeSigning"
          -keyout "${WORK_DIR}/key.pem" -out "${WORK_DIR}/cert.pem"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
execute_process(
  COMMAND "${OPENSSL}" pkcs12 -export -inkey "${WORK_DIR}/key.pem" -in "${WORK_DIR}/cert.pem"
          -out "${WORK_DIR}/cert.p12" -passout env:MACHINE_ID_SIGNING_PASSWORD
  COMMAND_ERROR_IS_FATAL ANY)

# The signer as the build starts it, each of its arguments recorded.
set(record "${WORK_DIR}/signer-arguments")
file(WRITE "${WORK_DIR}/signer"
  "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'${record}'\nexec '${OSSLSIGNCODE}' \"$@\"\n")
file(CHMOD "${WORK_DIR}/signer" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Ninja, as the presets build: unlike make, it keeps what a failed step leaves.
set(tree "${WORK_DIR}/tree")
build_tools("${SOURCE_DIR}" "${tree}" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
  "-DMACHINE_ID_SIGNING_CERTIFICATE=${WORK_DIR}/cert.p12" "-DMACHINE_ID_OSSLSIGNCODE=${WORK_DIR}/signer")
set(signed "${tree}/cpu-fingerprint/cpu-fingerprint.exe")

file(STRINGS "${record}" arguments)
if(NOT arguments MATCHES "(^|;)sign;")
  message(FATAL_ERROR "the build did not sign through the recording signer: [${arguments}]")
endif()
string(FIND "${arguments}" "${password}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the password is on the signer's command line: ${arguments}")
endif()

function(verify file out)
  execute_process(COMMAND "${OSSLSIGNCODE}" verify -in "${file}" -CAfile "${WORK_DIR}/cert.pem"
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  set(${out} "${failed}" PARENT_SCOPE)
  set(verify_log "${log}" PARENT_SCOPE)
endfunction()
verify("${signed}" failed)
if(failed)
  message(FATAL_ERROR "the signed program does not verify:\n${verify_log}")
endif()
if(NOT verify_log MATCHES "Message digest algorithm *: SHA256" OR verify_log MATCHES "algorithm *: SHA1")
  message(FATAL_ERROR "the signature's digest is not SHA-256:\n${verify_log}")
endif()

# One byte of code changed: the signature no longer holds.
file(COPY_FILE "${signed}" "${WORK_DIR}/tampered.exe")
execute_process(
  COMMAND sh -c "printf '\\314' | dd of=\"$0\" bs=1 seek=1024 conv=notrunc 2>/dev/null"
          "${WORK_DIR}/tampered.exe"
  COMMAND_ERROR_IS_FATAL ANY)
verify("${WORK_DIR}/tampered.exe" failed)
if(NOT failed)
  message(FATAL_ERROR "a changed program still verifies:\n${verify_log}")
endif()

# Signed and unsigned write the same.
handshake_pair("${MACHINE_ID}" 77 accepted refused)
foreach(program signed unsigned)
  set(exe "${signed}")
  if(program STREQUAL "unsigned")
    set(exe "${UNSIGNED}")
  endif()
  execute_process(COMMAND "${EMULATOR}" "${exe}" ${accepted}
    OUTPUT_VARIABLE ${program}_out ERROR_VARIABLE ${program}_err RESULT_VARIABLE ${program}_status)
endforeach()
if(signed_out STREQUAL "" OR NOT signed_out STREQUAL unsigned_out OR NOT signed_status EQUAL 0
   OR NOT signed_err STREQUAL "")
  message(FATAL_ERROR "signed: [${signed_out}] status ${signed_status} stderr [${signed_err}]\n"
                      "unsigned: [${unsigned_out}]")
endif()

execute_process(COMMAND grep -rlF -- "${password}" "${tree}" OUTPUT_VARIABLE found RESULT_VARIABLE none)
if(none EQUAL 0)
  message(FATAL_ERROR "the password is in the build tree:\n${found}")
endif()

# The wrong password: the build fails and no unsigned program is left in its place.
set(ENV{MACHINE_ID_SIGNING_PASSWORD} "not-${password}")
file(REMOVE "${signed}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(NOT failed OR EXISTS "${signed}")
  message(FATAL_ERROR "a signing with the wrong password left ${signed} (build status ${failed}):\n${log}")
endif()

# No password given for a certificate that has one: the build fails, naming
# the variable that gives it, and leaves no unsigned program.
unset(ENV{MACHINE_ID_SIGNING_PASSWORD})
file(REMOVE "${signed}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
string(REGEX REPLACE "[ \n]+" " " said "${log}")
if(NOT failed OR EXISTS "${signed}" OR NOT said MATCHES "give it in the environment as MACHINE_ID_SIGNING_PASSWORD")
  message(FATAL_ERROR "a signing with no password given left ${signed} or did not name "
                      "MACHINE_ID_SIGNING_PASSWORD (build status ${failed}):\n${log}")
endif()

# A certificate without a password signs with none given.
execute_process(
  COMMAND "${OPENSSL}" pkcs12 -export -inkey "${WORK_DIR}/key.pem" -in "${WORK_DIR}/cert.pem"
          -out "${WORK_DIR}/no-password.p12" -passout pass:
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" "-DMACHINE_ID_SIGNING_CERTIFICATE=${WORK_DIR}/no-password.p12"
                        "${tree}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "a certificate without a password did not sign:\n${log}")
endif()
verify("${signed}" failed)
if(failed)
  message(FATAL_ERROR "signed with a certificate without a password, it does not verify:\n${verify_log}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "signed, verified, refused when changed, runs as the unsigned one; no password kept; "
               "a missing password named; a certificate without one signs")
