/* SPDX-License-Identifier: MIT */
/* The SDK stand-in's CommonCrypto declarations, for the macOS crypto source
   compiled on this host. */
#include "../../../../macos-sdk/include/CommonCrypto/CommonHMAC.h"
