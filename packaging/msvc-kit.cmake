# SPDX-License-Identifier: MIT
# The Visual Studio libraries' part of a Windows kit (cmake/msvc-libraries.cmake
# builds them): imported targets of the same names as the mingw archives'
# exported ones, which the package's file gives a consumer in MSVC's ABI.
# Included by kit.cmake, whose folders it reads.
file(RELATIVE_PATH kit_config_to_prefix "/prefix/${kit_cmake_dir}" "/prefix")
string(REGEX REPLACE "/$" "" kit_config_to_prefix "${kit_config_to_prefix}")
foreach(part query derived)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/machine_id_${part}-targets-msvc.cmake.in"
    "${kit_work_dir}/machine_id_${part}-targets-msvc.cmake" @ONLY)
  install(FILES "${kit_work_dir}/machine_id_${part}-targets-msvc.cmake"
    DESTINATION "${kit_cmake_dir}" COMPONENT caller-kit)
endforeach()
