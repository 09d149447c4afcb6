# SPDX-License-Identifier: MIT
# A Windows tree's libraries for Visual Studio (cmake/msvc-libraries.cmake),
# included by windows.cmake and windows-x64.cmake before their tests: what
# the kit and the reproducible build hold of them, and
# machine_id_msvc_tests, their tests.
if(NOT TARGET machine_id_query_msvc)
  set(msvc_reproducible_files "")
  function(machine_id_msvc_tests)
  endfunction()
  return()
endif()
list(APPEND caller_kit_files lib/machine_id_query_static.lib lib/machine_id_derived_static.lib
  "${kit_cmake}/machine_id_query-targets-msvc.cmake"
  "${kit_cmake}/machine_id_derived-targets-msvc.cmake")
set(msvc_reproducible_files msvc/machine_id_query_static.lib msvc/machine_id_derived_static.lib)
# The DLLs' import libraries for Visual Studio, where the tree builds the DLLs.
set(msvc_import_libraries FALSE)
if(TARGET machine_id_query_msvc_import)
  set(msvc_import_libraries TRUE)
  list(APPEND caller_kit_files lib/machine_id_query.lib lib/machine_id_derived.lib)
  list(APPEND msvc_reproducible_files msvc/machine_id_query.lib msvc/machine_id_derived.lib)
endif()

# The symbols' check on small i386 libraries (objects from
# msvc/check_fixture.s.in): two objects as Visual Studio's defaults build them
# pass; a library whose first object is not marked SafeSEH-compatible, one
# not built for Control Flow Guard, one without debug information, one
# calling mingw's or libgcc's functions, or one naming the static C runtime
# to link fail. llvm: the LLVM tools' folder; check: the check's command
# before its libraries.
function(machine_id_msvc_check_fixtures llvm check)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/msvc-check-fixtures")
  # An object: its name, @feat.00 bits, a call, its debug information's
  # section, a linker directive.
  set(debug .debug$S)
  set(objects "fine|0x801|nop|${debug}|" "second|0x801|nop|${debug}|"
    "unsafe|0x800|nop|${debug}|" "unguarded|0x1|nop|${debug}|" "undebugged|0x801|nop|.rdata|"
    "mingw|0x801|calll ___mingw_vsnprintf|${debug}|" "libgcc|0x801|calll ___udivdi3|${debug}|"
    "libcmt|0x801|nop|${debug}|/DEFAULTLIB:libcmt")
  foreach(object IN LISTS objects)
    machine_id_row("${object}" NAME FEATURES CALL DEBUG DIRECTIVE)
    configure_file(msvc/check_fixture.s.in "${dir}/${NAME}.s" @ONLY)
    add_custom_command(OUTPUT "${dir}/${NAME}.obj"
      COMMAND "${llvm}/llvm-mc" -triple i686-pc-windows-msvc -filetype=obj "${dir}/${NAME}.s"
              -o "${dir}/${NAME}.obj"
      DEPENDS "${dir}/${NAME}.s" VERBATIM)
  endforeach()
  # A library: its name, its objects, what the check must say (nothing: it passes).
  set(libraries "fine|fine,second|" "no-safeseh|unsafe,fine|unsafe.obj: not marked SafeSEH-compatible"
    "no-guard-cf|fine,unguarded|unguarded.obj: not built for Control Flow Guard"
    "no-debug-information|undebugged,fine|undebugged.obj: no debug information inside it"
    "mingw-call|fine,mingw|mingw.obj refers to ___mingw_vsnprintf"
    "libgcc-call|libgcc,fine|libgcc.obj refers to ___udivdi3"
    "default-library|libcmt,fine|names libraries to link: /DEFAULTLIB:libcmt")
  set(made "")
  foreach(library IN LISTS libraries)
    machine_id_row("${library}" name members expect)
    string(REPLACE "," ";" members "${members}")
    list(TRANSFORM members REPLACE "(.+)" "${dir}/\\1.obj")
    add_custom_command(OUTPUT "${dir}/${name}.lib"
      COMMAND "${llvm}/llvm-lib" "/out:${dir}/${name}.lib" ${members}
      DEPENDS ${members} VERBATIM)
    list(APPEND made "${dir}/${name}.lib")
    add_test(NAME symbols.msvc-fixture.${name} COMMAND ${check} "${dir}/${name}.lib")
    if(expect)
      set_tests_properties(symbols.msvc-fixture.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expect}")
    endif()
  endforeach()
  add_custom_target(msvc-check-fixtures ALL DEPENDS ${made})
endfunction()

# What their objects refer to and define, and an integrator's program of
# MSVC's ABI that links them, by hand and through the kit's CMake package,
# run under this tree's Wine; called after the tree's Wine fixture. helper,
# arch and fixtures: the helper that program starts, the tree's
# architecture, the fixtures it needs.
function(machine_id_msvc_tests helper arch fixtures)
  set(llvm "${MACHINE_ID_MSVC_LLVM_DIR}")
  set(lib "${CMAKE_CURRENT_SOURCE_DIR}/msvc/lib")

  # Nothing of mingw's runtime or libgcc; SafeSEH on x86; the project's names
  # (msvc/check_symbols.py).
  set(check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/msvc/check_symbols.py" ${arch}
    "${lib}/crt-static.txt")
  add_test(NAME symbols.msvc-libraries COMMAND ${check}
    "${lib}/kernel32.def" "${lib}/bcrypt.def" "${lib}/vcruntime140.def" "${lib}/ucrtbase.def" --
    "$<TARGET_PROPERTY:machine_id_query_msvc,MACHINE_ID_MSVC_LIBRARY>"
    "$<TARGET_PROPERTY:machine_id_derived_msvc,MACHINE_ID_MSVC_LIBRARY>")
  if(arch STREQUAL "x86")
    machine_id_msvc_check_fixtures("${llvm}" "${check};${lib}/kernel32.def;--")
  endif()

  # The consumer table: by hand with clang and with clang-cl (on x86 in each
  # default calling convention), and through the kit's package; the static
  # libraries, and the DLLs through their import libraries (on x86 with
  # /SAFESEH, as every link of these tests).
  set(cases "clang|-|static" "clang-cl|/Gd|static" "cmake-package|-|static")
  if(msvc_import_libraries)
    list(APPEND cases "clang-cl|/Gd|shared" "cmake-package|-|shared")
  endif()
  if(arch STREQUAL "x86")
    list(APPEND cases "clang-cl|/Gz|static" "clang-cl|/Gr|static")
    set(toolchain i686-pc-windows-msvc.cmake)
  else()
    set(toolchain x86_64-pc-windows-msvc.cmake)
  endif()
  machine_id_list_setting(emulator EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
  foreach(case IN LISTS cases)
    machine_id_row("${case}" mode convention link)
    set(name ${mode})
    if(NOT convention STREQUAL "-")
      string(REPLACE "/" "" suffix "${convention}")
      string(APPEND name "-${suffix}")
    endif()
    if(link STREQUAL "shared")
      string(APPEND name "-dll")
    endif()
    machine_id_script_test(msvc.consumer.${name} msvc/check-consumer.cmake
      WORK_DIR msvc-consumer-${name} NEEDS kit -DMODE=${mode} -DCONVENTION=${convention} -DARCH=${arch}
      -DLINK=${link} -DKIT_MAJOR=${PROJECT_VERSION_MAJOR}
      "-DLLVM_DIR=${llvm}" "-DMINGW_INCLUDE=${MACHINE_ID_MSVC_MINGW_INCLUDE}"
      "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DGENERATOR=${CMAKE_GENERATOR}"
      "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}"
      ${emulator} "-DHELPER=${helper}"
      "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id"
      "-DREFERENCE_HELPER=${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint")
    set_tests_properties(msvc.consumer.${name} PROPERTIES
      FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
  endforeach()
endfunction()
