# SPDX-License-Identifier: MIT
# The oldest macOS the library and machine-id run on: x86-64 from
# 10.12, the release that brought clock_gettime (every other function and
# flag they use is in 10.7: O_CLOEXEC, F_DUPFD_CLOEXEC,
# POSIX_SPAWN_CLOEXEC_DEFAULT); arm64 from 11, as every arm64 Mac.
include_guard(GLOBAL)
set(MACOS_LIBRARY_MINIMUM_x86_64 10.12)
set(MACOS_LIBRARY_MINIMUM_arm64 11.0)

# On a Mac: builds target for the library's minimum where the build asks for
# an older one (the helpers keep theirs), and warns of a call newer than it.
function(macos_library_minimum target)
  if(CMAKE_OSX_DEPLOYMENT_TARGET AND
     CMAKE_OSX_DEPLOYMENT_TARGET VERSION_LESS MACOS_LIBRARY_MINIMUM_x86_64)
    target_compile_options(${target} PRIVATE -mmacosx-version-min=${MACOS_LIBRARY_MINIMUM_x86_64})
    target_link_options(${target} PRIVATE -mmacosx-version-min=${MACOS_LIBRARY_MINIMUM_x86_64})
  endif()
  target_compile_options(${target} PRIVATE -Wunguarded-availability)
endfunction()
