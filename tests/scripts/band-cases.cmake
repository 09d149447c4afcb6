# SPDX-License-Identifier: MIT
# Keys at the edges of configure's band rule, each "first mask, multiplier,
# second mask, addend:what configure does:the band [-2^k, 2^k) as k" (none:
# not even [-1, 0]): refused below 2^12, warned of below 2^16, passed
# quietly above. Configure is held to the second field (bad-constants.cmake),
# the library's run-time rule to the same over this table (tests/CMakeLists.txt
# writes it for the key tests). The two keys after 0 262144 0 1 meet a bound
# exactly at their band's edge: the deepest response reaches -2^31, and the
# highest reaches 2^31 - 1.
set(band_cases
  "0 524288 0 1:refused:11"
  "1804289383 846930886 1681692777 1714636915:refused:none"
  "65535 16384 16777215 2147483647:refused:none"
  "0 262144 0 1:warned:12"
  "536866816 2 1073737729 1:warned:12"
  "0 1 2147475456 1:warned:12"
  "0 32768 0 1:warned:15"
  "0 16384 0 1:quiet:16")
