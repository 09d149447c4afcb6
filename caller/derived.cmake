# SPDX-License-Identifier: MIT
# The derived identifier: a library of its own beside machine_id_query, so
# that only a program that derives reaches the system's crypto (CNG and
# CommonCrypto are in what the query links; on Linux GNU Nettle, its code
# linked in, or loaded on the first derivation). One crypto source per
# platform; the build picks it. This file is the one place that says which
# sources the derived library has (cmake/sources.cmake) and what it links.
set(machine_id_derived_sources machine_id_derived.c)
set(machine_id_derived_sources_windows crypto_windows.c machine_id_derived_windows.c)
set(machine_id_derived_sources_macos crypto_macos.c)
set(machine_id_derived_sources_linux crypto_linux.c)
# Linux's Nettle, as MACHINE_ID_NETTLE has it: linked in, or loaded.
set(machine_id_derived_sources_nettle_linked nettle_linked_linux.c)
set(machine_id_derived_sources_nettle_loaded nettle_loaded_linux.c)

# Adds machine_id_derived (on the macOS universal build, its slices and
# their universal archive), after machine_id_query.
function(machine_id_derived_library)
  machine_id_sources(machine_id_derived sources)
  if(MACHINE_ID_MACOS_UNIVERSAL)
    set(derived_universal "${CMAKE_CURRENT_BINARY_DIR}/lib/libmachine_id_derived.a")
    machine_id_macos_universal(machine_id_derived "${derived_universal}" STATIC LIBRARY_MINIMUM
      OUTPUT_NAME machine_id_derived TARGET machine_id_derived_universal SETUP machine_id_caller_c99
      SOURCES ${sources} LINK machine_id_query-<arch>)
    if(MACHINE_ID_INSTALL_KIT)
      install(FILES "${derived_universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
    endif()
    return()
  endif()

  if(MACHINE_ID_PLATFORM STREQUAL "linux")
    # Loaded (the default): libnettle.so.8 opened by the first derivation, so
    # that no program carries Nettle's code and its licence (LGPL or GPL)
    # unasked, at the cost of Nettle's loading then. Linked: Nettle's archive
    # in the program, no library to load, a derivation at the raw query's cost.
    set(MACHINE_ID_NETTLE loaded CACHE STRING
      "How the derived library has GNU Nettle on Linux: linked (its archive) or loaded (on first use)")
    set_property(CACHE MACHINE_ID_NETTLE PROPERTY STRINGS linked loaded)
    if(NOT MACHINE_ID_NETTLE MATCHES "^(linked|loaded)$")
      message(FATAL_ERROR "MACHINE_ID_NETTLE is linked or loaded, not '${MACHINE_ID_NETTLE}'")
    endif()
    # Looked up by hand, not by pkg-config's module, so that inside another
    # project only prefixed entries reach its cache.
    find_path(MACHINE_ID_NETTLE_INCLUDE_DIR nettle/hmac.h)
    find_library(MACHINE_ID_NETTLE_ARCHIVE NAMES libnettle.a)
    if(NOT MACHINE_ID_NETTLE_INCLUDE_DIR OR NOT MACHINE_ID_NETTLE_ARCHIVE)
      message(FATAL_ERROR "The derived identifier needs GNU Nettle's headers and archive "
        "(Debian: nettle-dev); found: '${MACHINE_ID_NETTLE_INCLUDE_DIR}', '${MACHINE_ID_NETTLE_ARCHIVE}'")
    endif()
    list(APPEND sources ${machine_id_derived_sources_nettle_${MACHINE_ID_NETTLE}})
  endif()

  add_library(machine_id_derived STATIC ${sources})
  add_library(machine_id_query::machine_id_derived ALIAS machine_id_derived)
  machine_id_caller_c99(machine_id_derived)
  target_link_libraries(machine_id_derived PUBLIC machine_id_query)
  if(WIN32)
    target_link_libraries(machine_id_derived PUBLIC bcrypt)
  elseif(APPLE)
    macos_library_minimum(machine_id_derived)
  else()
    # Linked: Nettle's archive by its file name, which a plain -lnettle would
    # turn into the shared library, loaded at every start. Loaded: the
    # dynamic loader's interface and pthread_once (-pthread, not FindThreads,
    # whose entries would reach a parent project's cache).
    target_include_directories(machine_id_derived PRIVATE "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
    if(MACHINE_ID_NETTLE STREQUAL "linked")
      target_link_libraries(machine_id_derived PUBLIC
        "$<BUILD_INTERFACE:${MACHINE_ID_NETTLE_ARCHIVE}>" "$<INSTALL_INTERFACE:-l:libnettle.a>")
    else()
      target_compile_options(machine_id_derived PRIVATE -pthread)
      target_link_options(machine_id_derived PUBLIC -pthread)
      target_link_libraries(machine_id_derived PUBLIC ${CMAKE_DL_LIBS})
    endif()
  endif()

  if(MACHINE_ID_INSTALL_KIT)
    install(TARGETS machine_id_derived EXPORT machine_id_derived_targets ARCHIVE COMPONENT caller-kit)
  endif()
endfunction()
