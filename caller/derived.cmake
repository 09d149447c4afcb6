# SPDX-License-Identifier: MIT
# The derived identifier: a library of its own beside machine_id_query, so
# that only a program that derives links the system's crypto (OpenSSL's
# libcrypto on Linux; CNG and CommonCrypto are in what the query links).
# One crypto source per platform; the build picks it.
if(MACHINE_ID_MACOS_UNIVERSAL)
  machine_id_macos_slices(machine_id_derived STATIC CALLER_MINIMUM OUTPUT_NAME machine_id_derived
    SOURCES machine_id_derived.c crypto_macos.c LINK machine_id_query-<arch>)
  foreach(arch IN LISTS MACOS_SLICES)
    machine_id_caller_c99(machine_id_derived-${arch})
  endforeach()
  set(derived_universal "${CMAKE_CURRENT_BINARY_DIR}/lib/libmachine_id_derived.a")
  machine_id_macos_join(machine_id_derived machine_id_derived_universal "${derived_universal}")
  if(MACHINE_ID_INSTALL_KIT)
    install(FILES "${derived_universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
    install(FILES machine_id_derived.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT caller-kit)
  endif()
  return()
endif()

if(WIN32)
  set(derived_platform_sources crypto_windows.c machine_id_derived_windows.c)
elseif(APPLE)
  set(derived_platform_sources crypto_macos.c)
else()
  # libcrypto looked up by hand, not by FindOpenSSL, so that inside another
  # project only prefixed entries reach its cache.
  find_path(MACHINE_ID_LIBCRYPTO_INCLUDE_DIR openssl/hmac.h)
  find_library(MACHINE_ID_LIBCRYPTO NAMES crypto)
  if(NOT MACHINE_ID_LIBCRYPTO_INCLUDE_DIR OR NOT MACHINE_ID_LIBCRYPTO)
    message(FATAL_ERROR "The derived identifier needs OpenSSL's libcrypto and its headers "
      "(Debian: libssl-dev); found: '${MACHINE_ID_LIBCRYPTO}', '${MACHINE_ID_LIBCRYPTO_INCLUDE_DIR}'")
  endif()
  set(derived_platform_sources crypto_linux.c)
endif()

add_library(machine_id_derived STATIC machine_id_derived.c ${derived_platform_sources})
add_library(machine_id_query::machine_id_derived ALIAS machine_id_derived)
machine_id_caller_c99(machine_id_derived)
target_link_libraries(machine_id_derived PUBLIC machine_id_query)
if(WIN32)
  target_link_libraries(machine_id_derived PUBLIC bcrypt)
elseif(APPLE)
  macos_caller_minimum(machine_id_derived)
else()
  # The installed kit's package finds libcrypto as OpenSSL::Crypto.
  target_include_directories(machine_id_derived PRIVATE "${MACHINE_ID_LIBCRYPTO_INCLUDE_DIR}")
  target_link_libraries(machine_id_derived PUBLIC
    "$<BUILD_INTERFACE:${MACHINE_ID_LIBCRYPTO}>" "$<INSTALL_INTERFACE:OpenSSL::Crypto>")
endif()

if(MACHINE_ID_INSTALL_KIT)
  install(TARGETS machine_id_derived EXPORT machine_id_derived_targets ARCHIVE COMPONENT caller-kit)
  install(FILES machine_id_derived.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT caller-kit)
endif()
