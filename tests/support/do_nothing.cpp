// SPDX-License-Identifier: MIT
// The baseline for any program: built and linked as the tools are, it only starts and exits.
int main() { return 0; }
