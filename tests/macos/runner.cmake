# SPDX-License-Identifier: MIT
# The Mach-O runner for the architecture of the tree that includes this: the
# host build's (x86-64) and the aarch64 sub-build of the macOS tree's tests
# (CMakeLists.txt here) build it from the same sources, each with its
# architecture's entry and trampolines (objc_msgSend, dyld_stub_binder).

# Adds the runner as target, linked to GNUstep Base and GCC's object runtime.
function(add_macho_runner target gnustep_base objc_runtime)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(arch x86_64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(arch arm64)
  else()
    message(FATAL_ERROR "no Mach-O runner for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  add_executable(${target}
    "${here}/macho_runner.c" "${here}/shim_libsystem.c" "${here}/shim_libobjc.c"
    "${here}/fake_iokit.c"
    "${here}/entry_${arch}.c" "${here}/trampolines_${arch}.S")
  set_target_properties(${target} PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
  # Nothing refers to GNUstep Base by name: it is loaded for its classes.
  target_link_options(${target} PRIVATE LINKER:--no-as-needed)
  target_link_libraries(${target} PRIVATE "${gnustep_base}" "${objc_runtime}")
endfunction()
