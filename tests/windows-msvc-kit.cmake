# SPDX-License-Identifier: MIT
# What a Windows kit holds for Visual Studio besides the mingw archives, as
# package.contents lists it (a leading comma, to follow the other files):
# the two .lib files and the imported targets the package gives them by.
set(msvc_kit_files "")
if(TARGET machine_id_query_msvc)
  set(msvc_kit_files ",lib/machine_id_query.lib,lib/machine_id_derived.lib")
  string(APPEND msvc_kit_files ",${kit_cmake}/machine_id_query-targets-msvc.cmake")
  string(APPEND msvc_kit_files ",${kit_cmake}/machine_id_derived-targets-msvc.cmake")
endif()
