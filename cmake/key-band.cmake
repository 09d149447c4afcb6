# SPDX-License-Identifier: MIT
# machine_id_key_band(<out> <first_mask> <multiplier> <second_mask> <addend>):
# into <out>, the largest k of at most 30 for which every challenge c in
# [-2^k, 2^k) has an exact response in the signed 32-bit range, so that both
# forms agree on it; -1 when not even [-1, 0] does. Configure's copy of the
# rule the library applies at run time (machine_id_formula_band in
# handshake/machine_id_formula.h, where the bound is explained), which the
# tests hold it to over their table of keys (tests/CMakeLists.txt).
include_guard(GLOBAL)

function(machine_id_key_band out first multiplier second addend)
  set(k 30)
  while(k GREATER_EQUAL 0)
    math(EXPR low "(1 << ${k}) - 1")
    math(EXPR x "${first} | ${low}")
    math(EXPR highest "${x} * ${multiplier} + ${second} + ${addend} + ${low}")  # response <= highest
    math(EXPR deepest "(${x} + 1) * ${multiplier} + ${second} + ${low} + 1")   # >= addend - deepest
    math(EXPR deepest_allowed "2147483648 + ${addend}")
    if(highest LESS_EQUAL 2147483647 AND deepest LESS_EQUAL deepest_allowed)
      break()
    endif()
    math(EXPR k "${k} - 1")
  endwhile()
  set(${out} ${k} PARENT_SCOPE)
endfunction()
