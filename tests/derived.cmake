# SPDX-License-Identifier: MIT
# Tests of the derived identifier, in each tree: the system's HMAC-SHA256
# through the crypto seam against RFC 4231's vectors (natively and under
# Wine); no crypto library in the process before the first derivation; the
# derived identifier of the real helpers against Python's hmac over the raw
# identifier read in the same run; in-process, a known vector through a
# helper, the statuses, and the wipe behind a recording fake; on macOS, what
# the library's slices import.
# Included last by CMakeLists.txt, it reads what the tree's own file set:
# kit_helper and PKG_CONFIG_PROGRAM (native.cmake), wine_env (wine.cmake),
# library_minimum (macos-cross.cmake) and the probe-helper target
# (host.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# machine-id --app against Python's hmac over what machine-id printed raw
# (scripts/check_derived.py: its options, the helper, then machine-id's
# command).
set(derived_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_derived.py")

# The vectors through this system's crypto, and the library's own wipe from
# the same crypto file; on a Mac, through CCHmac: the rest needs what macOS
# lacks.
function(add_crypto_checks)
  add_executable(hmac-vectors unit/hmac_vectors_test.c)
  target_link_libraries(hmac-vectors PRIVATE machine_id_derived)
  add_test(NAME derived.hmac-vectors COMMAND hmac-vectors)
  add_executable(wipe-check unit/wipe_test.c)
  target_link_libraries(wipe-check PRIVATE machine_id_derived)
  add_test(NAME derived.wipe COMMAND wipe-check)
endfunction()

# kit.derived: an integrator's program built against the kit's derived
# part, natively or as a 64-bit Windows program under Wine; the settings
# that follow are what that tree adds.
function(add_derived_kit_test)
  machine_id_script_test(kit.derived scripts/check-derived-consumer.cmake WORK_DIR kit-derived NEEDS kit
    "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DGENERATOR=${CMAKE_GENERATOR}"
    "-DC_COMPILER=${CMAKE_C_COMPILER}" "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}" ${ARGN})
  set_tests_properties(kit.derived PROPERTIES LABELS slow)
endfunction()

if(MACHINE_ID_MACOS_UNIVERSAL)
  # The library's slices import CCHmac and memset_s beside what the query's
  # import, and nothing else: no other library, no crypto of our own
  # (macos/check_imports.py); the check fails on the query's library, which
  # imports far more.
  set(check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_imports.py")
  set(libraries "${PROJECT_BINARY_DIR}/caller/lib")
  add_test(NAME macho.derived-imports COMMAND ${check} "${libraries}/libmachine_id_derived.a"
    "${libraries}/libmachine_id_query.a" _CCHmac _memset_s)
  add_test(NAME macho.derived-imports.of-the-query COMMAND ${check}
    "${libraries}/libmachine_id_query.a" "${libraries}/libmachine_id_derived.a" _CCHmac _memset_s)
  set_tests_properties(macho.derived-imports.of-the-query PROPERTIES
    PASS_REGULAR_EXPRESSION "x86_64: imports \\[[^]]*'_posix_spawn'[^]]*\\] beside the query's")
  add_test(NAME macho.derived-library-structure
    COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/macos/check_macho.py"
            "${PROJECT_BINARY_DIR}/caller/lib/libmachine_id_derived.a"
            --archive --minimum ${library_minimum})
elseif(WIN32)
  add_crypto_checks()
  target_link_options(hmac-vectors PRIVATE -static)
  target_link_options(wipe-check PRIVATE -static)
  set_tests_properties(derived.wipe PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
  set(x86_tree "${PROJECT_BINARY_DIR}")
  set(wine_name wine)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(x86_tree "${MACHINE_ID_X86_BUILD_DIR}")
    set(wine_name wine64)
  endif()
  add_test(NAME derived.cpu-fingerprint.${wine_name} COMMAND ${derived_check} --windows-paths
    "${x86_tree}/cpu-fingerprint/cpu-fingerprint.exe" ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:machine-id>)
  # The UTF-16 and UTF-8 entry points in a Windows caller's own process.
  add_executable(derived-check library/derived_check_windows.c support/self_check.c)
  target_include_directories(derived-check PRIVATE support)
  target_link_libraries(derived-check PRIVATE machine_id_derived)
  target_link_options(derived-check PRIVATE -static -municode)
  add_test(NAME derived.entry-points
    COMMAND derived-check "Z:${x86_tree}/cpu-fingerprint/cpu-fingerprint.exe"
            "Z:${CMAKE_CURRENT_BINARY_DIR}/derived-check")
  set_tests_properties(derived.entry-points PROPERTIES TIMEOUT 120)
  set_tests_properties(derived.hmac-vectors derived.entry-points derived.cpu-fingerprint.${wine_name} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    machine_id_list_setting(emulator EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
    add_derived_kit_test("-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}" ${emulator}
      -DSUFFIX=.exe -DWINDOWS_PATHS=ON
      "-DHELPER=${x86_tree}/cpu-fingerprint/cpu-fingerprint.exe"
      "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id"
      "-DREFERENCE_HELPER=${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint")
    set_tests_properties(kit.derived PROPERTIES
      FIXTURES_REQUIRED "wine;host-key;x86-key" ENVIRONMENT "${wine_env}")
  endif()
elseif(APPLE)
  add_crypto_checks()
else()
  add_crypto_checks()

  # The macOS crypto source compiled on this host against the stub SDK's
  # CommonCrypto declarations, its CCHmac and memset_s played by Nettle and
  # memset as macOS documents them: the vectors through its own calls. No
  # target of the library's holds it outside a macOS build.
  find_library(MACHINE_ID_NETTLE_LIBRARY NAMES nettle)
  foreach(check hmac-vectors:hmac_vectors_test wipe-check:wipe_test)
    string(REPLACE ":" ";" check "${check}")
    list(GET check 0 program)
    list(GET check 1 source)
    add_executable(${program}-macos unit/${source}.c
      "${PROJECT_SOURCE_DIR}/caller/crypto_macos.c" support/macos_crypto_fake.c)
    target_include_directories(${program}-macos BEFORE PRIVATE
      support/macos_crypto "${PROJECT_SOURCE_DIR}/caller")
    target_include_directories(${program}-macos PRIVATE "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
    target_link_libraries(${program}-macos PRIVATE "${MACHINE_ID_NETTLE_LIBRARY}")
  endforeach()
  add_test(NAME derived.hmac-vectors.macos-source COMMAND hmac-vectors-macos)
  add_test(NAME derived.wipe.macos-source COMMAND wipe-check-macos)

  foreach(helper cpu-fingerprint platform-uuid)
    add_test(NAME derived.${helper}.native COMMAND ${derived_check} $<TARGET_FILE:${helper}>
      $<TARGET_FILE:machine-id>)
  endforeach()
  # What machine-id loads, with and without --app, as the loader tells it.
  # (scripts/check_crypto.py)
  set(crypto_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_crypto.py")
  add_test(NAME derived.machine-id-crypto-loading COMMAND ${crypto_check} loading
    ${MACHINE_ID_NETTLE} $<TARGET_FILE:machine-id> $<TARGET_FILE:${kit_helper}>)
  # Linux's HMAC over a fake Nettle, explicit_bzero wrapped to note the wipes.
  add_executable(hmac-wipe-test unit/hmac_wipe_test.c "${PROJECT_SOURCE_DIR}/caller/crypto_linux.c")
  target_include_directories(hmac-wipe-test PRIVATE
    "${PROJECT_SOURCE_DIR}/caller" "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
  target_link_options(hmac-wipe-test PRIVATE LINKER:--wrap=explicit_bzero)
  add_test(NAME derived.hmac-wipes-the-contexts COMMAND hmac-wipe-test)

  # A fake libnettle.so.8 lacking each of the four names in turn.
  if(MACHINE_ID_NETTLE STREQUAL "loaded")
    set(fakes "")
    foreach(lacks sha256 set_key update digest)
      add_library(fake-nettle-${lacks} SHARED support/fake_nettle.c)
      target_include_directories(fake-nettle-${lacks} PRIVATE "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
      target_compile_definitions(fake-nettle-${lacks} PRIVATE LACKS=LACKS_${lacks})
      set_target_properties(fake-nettle-${lacks} PROPERTIES OUTPUT_NAME nettle
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake-nettle-${lacks}"
        SUFFIX ".so.8" NO_SONAME ON)
      list(APPEND fakes "$<TARGET_FILE_DIR:fake-nettle-${lacks}>")
    endforeach()
    add_test(NAME derived.incomplete-nettle COMMAND ${crypto_check} incomplete
      $<TARGET_FILE:machine-id> $<TARGET_FILE:${kit_helper}> ${fakes})
  endif()

  add_executable(derived-test library/derived_test.cpp)
  target_link_libraries(derived-test PRIVATE machine_id_derived GTest::gtest_main)
  target_compile_definitions(derived-test PRIVATE "PROBE=\"$<TARGET_FILE:probe-helper>\"")
  gtest_discover_tests(derived-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)

  # Both ways of having Nettle, whichever this tree's library takes: the
  # vectors through each, and no crypto library in the process until the
  # first derivation (Nettle there after it only where it is loaded). The
  # program's own provider object keeps the archive's out.
  foreach(nettle IN ITEMS linked loaded)
    foreach(test IN ITEMS hmac-vectors derived-loading-test)
      set(source unit/hmac_vectors_test.c)
      if(test STREQUAL "derived-loading-test")
        set(source library/derived_loading_test.c)
      endif()
      add_executable(${test}-${nettle} ${source}
        "${PROJECT_SOURCE_DIR}/caller/nettle_${nettle}_linux.c")
      target_include_directories(${test}-${nettle} PRIVATE
        "${PROJECT_SOURCE_DIR}/caller" "${MACHINE_ID_NETTLE_INCLUDE_DIR}")
      target_link_libraries(${test}-${nettle} PRIVATE
        machine_id_derived "${MACHINE_ID_NETTLE_ARCHIVE}" ${CMAKE_DL_LIBS})
      target_link_options(${test}-${nettle} PRIVATE -pthread)
      if(test STREQUAL "derived-loading-test")
        target_link_options(${test}-${nettle} PRIVATE LINKER:--wrap=dlopen)
      endif()
    endforeach()
    add_test(NAME derived.hmac-vectors.nettle-${nettle} COMMAND hmac-vectors-${nettle})
    add_test(NAME derived.loads-crypto-on-first-use.nettle-${nettle}
      COMMAND derived-loading-test-${nettle} "$<TARGET_FILE:${kit_helper}>" ${nettle})
  endforeach()

  # The recording fake is an object of the program's own: the archive's
  # crypto source is never taken.
  add_executable(derived-fake-crypto-test
    library/derived_fake_crypto_test.cpp support/fake_crypto.cpp)
  target_include_directories(derived-fake-crypto-test PRIVATE support)
  target_link_libraries(derived-fake-crypto-test PRIVATE machine_id_derived GTest::gtest_main)
  target_compile_definitions(derived-fake-crypto-test PRIVATE "PROBE=\"$<TARGET_FILE:probe-helper>\"")
  gtest_discover_tests(derived-fake-crypto-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)

  # Hosts a guest must not harm, each in a process of its own: the seam in
  # front of open exported, so that a plug-in's calls bind to it too, and
  # dlopen wrapped to refuse a load.
  add_executable(hostile-hosts-test library/hostile_hosts_test.cpp support/held_sysfs.c)
  target_include_directories(hostile-hosts-test PRIVATE support)
  target_link_libraries(hostile-hosts-test PRIVATE
    machine_id_derived GTest::gtest_main ${CMAKE_DL_LIBS})
  target_link_options(hostile-hosts-test PRIVATE LINKER:--wrap=dlopen
    LINKER:--export-dynamic-symbol=open LINKER:--export-dynamic-symbol=open64)
  target_compile_definitions(hostile-hosts-test PRIVATE
    "PROBE=\"$<TARGET_FILE:probe-helper>\"" "PLUGIN=\"$<TARGET_FILE:plugin-static>\""
    "NETTLE=\"${MACHINE_ID_NETTLE}\"")
  add_dependencies(hostile-hosts-test plugin-static probe-helper)
  gtest_discover_tests(hostile-hosts-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

  add_derived_kit_test("-DHELPER=$<TARGET_FILE:${kit_helper}>" "-DREFERENCE=$<TARGET_FILE:machine-id>")
endif()
