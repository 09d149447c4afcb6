# SPDX-License-Identifier: MIT
# The derived identifier: a library of its own beside machine_id_query, so
# that only a program that derives reaches the system's crypto (CNG and
# CommonCrypto are in what the query links; on Linux GNU Nettle, loaded on
# the first derivation, or in a fully static build linked in). One crypto
# source per platform; the build picks it. This file is the one place
# that says which sources the derived library has and what it links.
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
  # Nettle's headers in every build, its archive only where it is linked in;
  # looked up by hand, not by pkg-config's module, so that inside another
  # project only prefixed entries reach its cache.
  find_path(MACHINE_ID_NETTLE_INCLUDE_DIR nettle/hmac.h)
  if(NOT MACHINE_ID_NETTLE_INCLUDE_DIR)
    message(FATAL_ERROR "The derived identifier needs GNU Nettle's headers (Debian: nettle-dev)")
  endif()
  if(MACHINE_ID_STATIC)
    find_library(MACHINE_ID_NETTLE_ARCHIVE NAMES libnettle.a)
    if(NOT MACHINE_ID_NETTLE_ARCHIVE)
      message(FATAL_ERROR "A static build links GNU Nettle's archive (Debian: nettle-dev)")
    endif()
    set(derived_platform_sources crypto_linux.c nettle_linked_linux.c)
  else()
    set(derived_platform_sources crypto_linux.c nettle_loaded_linux.c)
  endif()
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
  # Loaded: the dynamic loader's interface and pthread_once (-pthread, not
  # FindThreads, whose entries would reach a parent project's cache), no
  # crypto library at link time. Linked in: Nettle's archive, which an
  # installed static kit's users link by name.
  target_include_directories(machine_id_derived PRIVATE "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
  target_compile_options(machine_id_derived PRIVATE -pthread)
  target_link_options(machine_id_derived PUBLIC -pthread)
  target_link_libraries(machine_id_derived PUBLIC ${CMAKE_DL_LIBS})
  if(MACHINE_ID_STATIC)
    target_link_libraries(machine_id_derived PUBLIC
      "$<BUILD_INTERFACE:${MACHINE_ID_NETTLE_ARCHIVE}>" "$<INSTALL_INTERFACE:nettle>")
  endif()
endif()

if(MACHINE_ID_INSTALL_KIT)
  install(TARGETS machine_id_derived EXPORT machine_id_derived_targets ARCHIVE COMPONENT caller-kit)
  install(FILES machine_id_derived.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT caller-kit)
endif()
