// SPDX-License-Identifier: MIT
#pragma once

// Writes the cpuid answers of leaves 0 to 5 to stdout as 24 signed decimals, unflushed.
void print_cpu_fingerprint() noexcept;
