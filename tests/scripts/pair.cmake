# SPDX-License-Identifier: MIT
# The pair the library sends for a challenge, from its machine-id
# command, and the same challenge with a response one bit off.
function(handshake_pair machine_id challenge accepted refused)
  execute_process(COMMAND "${machine_id}" --pair ${challenge}
    OUTPUT_VARIABLE line RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT line MATCHES "^(-?[0-9]+) (-?[0-9]+)$")
    message(FATAL_ERROR "${machine_id} --pair ${challenge} gave no pair (status ${status}): ${line}")
  endif()
  math(EXPR wrong "${CMAKE_MATCH_2} ^ 1")
  set(${accepted} "${CMAKE_MATCH_1};${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${refused} "${CMAKE_MATCH_1};${wrong}" PARENT_SCOPE)
endfunction()
