// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Pins the calling thread, and all it starts later, to its lowest allowed
// logical processor: hybrid processors answer some cpuid leaves per core.
void pin_to_one_processor();

// The fingerprint text, computed here from the processor, independently of the tool.
std::string reference_fingerprint();

// What the portable layer's registry reports as this host's platform UUID; empty when none.
std::string reference_platform_uuid();
