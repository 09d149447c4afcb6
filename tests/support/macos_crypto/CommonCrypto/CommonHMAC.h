/* SPDX-License-Identifier: MIT */
/* The stub SDK's CommonCrypto declarations, for the macOS crypto source
   compiled on this host. */
#include "../../../../macos-sdk/include/CommonCrypto/CommonHMAC.h"
