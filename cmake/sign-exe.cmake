# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Signs a Windows program in place with Authenticode (SHA-256), with the
# integrator's PKCS#12 certificate. A certificate's password comes from the
# environment variable MACHINE_ID_SIGNING_PASSWORD and reaches osslsigncode
# through a pipe on its stdin, which it reads as the file /dev/stdin (every
# version reads a file; only newer ones take "-" for stdin), so it is on no
# command line and in no file. Unset or empty, the certificate is read
# without one.
#   -DOSSLSIGNCODE= -DCERTIFICATE= [-DTIMESTAMP_URL=] -DFILE=
set(signed "${FILE}.signed")
file(REMOVE "${signed}")
set(timestamp "")
if(TIMESTAMP_URL)
  set(timestamp -ts "${TIMESTAMP_URL}")
endif()
set(sign "${OSSLSIGNCODE}" sign -pkcs12 "${CERTIFICATE}" -h sha256 ${timestamp}
  -in "${FILE}" -out "${signed}")
if("$ENV{MACHINE_ID_SIGNING_PASSWORD}" STREQUAL "")
  set(hint "if the certificate has a password, give it in the environment as "
    "MACHINE_ID_SIGNING_PASSWORD when building")
else()
  set(sign sh -c "printf '%s' \"$MACHINE_ID_SIGNING_PASSWORD\" | exec \"$@\"" sign ${sign}
    -readpass /dev/stdin)
  set(hint "is MACHINE_ID_SIGNING_PASSWORD, in the environment, the certificate's password?")
endif()
execute_process(COMMAND ${sign} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${signed}")
  file(REMOVE "${signed}" "${FILE}")  # no unsigned program left to pass for a signed one
  string(CONCAT hint ${hint})
  message(FATAL_ERROR "signing ${FILE} with ${CERTIFICATE} failed (${hint}):\n${out}")
endif()
file(CHMOD "${signed}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${signed}" "${FILE}")
