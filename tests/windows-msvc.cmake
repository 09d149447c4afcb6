# SPDX-License-Identifier: MIT
# Tests of a Windows tree's libraries for Visual Studio (cmake/msvc-libraries.cmake):
# what their objects refer to and define, and an integrator's program of
# MSVC's ABI that links them, by hand and through the kit's CMake package,
# run under this tree's Wine. Included by windows.cmake and windows-x64.cmake
# after their Wine fixture; helper, arch and fixtures name the helper that
# program starts, the tree's architecture and the fixtures it needs.
function(machine_id_msvc_tests helper arch fixtures)
  if(NOT TARGET machine_id_query_msvc)
    return()
  endif()
  set(llvm "${MACHINE_ID_MSVC_LLVM_DIR}")
  set(libraries "$<TARGET_PROPERTY:machine_id_query_msvc,MACHINE_ID_MSVC_LIBRARY>")
  string(APPEND libraries ",$<TARGET_PROPERTY:machine_id_derived_msvc,MACHINE_ID_MSVC_LIBRARY>")
  set(lib "${CMAKE_CURRENT_SOURCE_DIR}/msvc/lib")

  # Nothing of mingw's runtime or libgcc; SafeSEH on x86; the project's names.
  machine_id_script_test(symbols.msvc-libraries msvc/check-symbols.cmake
    "-DNM=${llvm}/llvm-nm" "-DREADOBJ=${llvm}/llvm-readobj" "-DLIBRARIES=${libraries}"
    -DARCH=${arch} "-DSTATIC_NAMES=${lib}/crt-static.txt"
    "-DDEFS=${lib}/kernel32.def,${lib}/bcrypt.def,${lib}/vcruntime140.def,${lib}/ucrtbase.def")

  # The consumer table: by hand with clang and with clang-cl (on x86 in each
  # default calling convention), and through the kit's package.
  set(cases clang,- clang-cl,/Gd cmake-package,-)
  if(arch STREQUAL "x86")
    list(APPEND cases clang-cl,/Gz clang-cl,/Gr)
    set(toolchain i686-pc-windows-msvc.cmake)
  else()
    set(toolchain x86_64-pc-windows-msvc.cmake)
  endif()
  foreach(case IN LISTS cases)
    string(REPLACE "," ";" case "${case}")
    list(GET case 0 mode)
    list(GET case 1 convention)
    set(name ${mode})
    if(NOT convention STREQUAL "-")
      string(REPLACE "/" "" suffix "${convention}")
      string(APPEND name "-${suffix}")
    endif()
    machine_id_script_test(msvc.consumer.${name} msvc/check-consumer.cmake
      WORK_DIR msvc-consumer-${name} -DMODE=${mode} -DCONVENTION=${convention} -DARCH=${arch}
      "-DLLVM_DIR=${llvm}" "-DMINGW_INCLUDE=${MACHINE_ID_MSVC_STANDIN_INCLUDE}"
      "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DGENERATOR=${CMAKE_GENERATOR}"
      "-DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}"
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DHELPER=${helper}"
      "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id"
      "-DREFERENCE_HELPER=${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint")
    set_tests_properties(msvc.consumer.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: "
      FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${wine_env}")
  endforeach()
endfunction()
