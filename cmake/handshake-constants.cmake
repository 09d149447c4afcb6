# SPDX-License-Identifier: MIT
# The four handshake constants are the key shared with the calling program, so
# they come from the build, never from the source. Each must be a decimal
# integer in [0, 2^31); the multiplier and the addend must be above zero.
#
# The defaults keep (challenge XOR first mask) * multiplier small, so that every
# challenge in a wide band around zero has an exact response inside the signed
# 32-bit range, where both tools agree (see the README).

set(HANDSHAKE_FIRST_MASK  "23130"    CACHE STRING "Handshake: first mask (decimal, below 2^31)")
set(HANDSHAKE_MULTIPLIER  "26573"    CACHE STRING "Handshake: multiplier (decimal, 1 to 2^31 - 1)")
set(HANDSHAKE_SECOND_MASK "12822001" CACHE STRING "Handshake: second mask (decimal, below 2^31)")
set(HANDSHAKE_ADDEND      "123577"   CACHE STRING "Handshake: addend (decimal, 1 to 2^31 - 1)")

function(handshake_check_constant name minimum)
  set(value "${${name}}")
  set(message "${name} must be a decimal integer from ${minimum} to 2147483647, not '${value}'")
  if(NOT value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${message}")
  endif()
  # 0777 reads as 777 here but as 511 to a C programmer: refuse to guess.
  if(value MATCHES "^0[0-9]")
    message(FATAL_ERROR "${name} must be a decimal integer without leading zeros, not "
                        "'${value}': octal or decimal? Write the decimal value without them.")
  endif()
  # At most ten digits, so that the range test stays inside 64-bit arithmetic.
  string(LENGTH "${value}" digits)
  if(digits GREATER 10)
    message(FATAL_ERROR "${message}")
  endif()
  if(value LESS minimum OR value GREATER 2147483647)
    message(FATAL_ERROR "${message}")
  endif()
  set(${name}_VALUE "${value}" PARENT_SCOPE)
endfunction()

handshake_check_constant(HANDSHAKE_FIRST_MASK 0)
handshake_check_constant(HANDSHAKE_MULTIPLIER 1)
handshake_check_constant(HANDSHAKE_SECOND_MASK 0)
handshake_check_constant(HANDSHAKE_ADDEND 1)
