# SPDX-License-Identifier: MIT
# The kit's imported targets for libraries no target of this build exports
# (the macOS universal archives and dylibs, joined by lipo; the Visual
# Studio .lib files, archived by llvm-lib): of the same names and properties
# as the exported ones of the other kits, relative to wherever the kit is
# unpacked. Included by kit.cmake, whose folders it reads.
include_guard(DIRECTORY)
file(RELATIVE_PATH kit_config_to_prefix "/prefix/${kit_cmake_dir}" "/prefix")
string(REGEX REPLACE "/$" "" kit_config_to_prefix "${kit_config_to_prefix}")

# Appends to text_var the imported target machine_id_query::<name>: an
# INTERFACE, STATIC or SHARED library; FILE its file in the kit's library
# folder (a SHARED one is imported only where the kit holds it, under the
# install name @rpath/FILE; a DLL, one with an IMPLIB, its import library
# in the library folder, is in the program folder); LINK what its users
# link; C where a consumer links its C runtime.
function(machine_id_kit_imported_target text_var name type)
  cmake_parse_arguments(PARSE_ARGV 3 arg "C" "FILE;IMPLIB" "LINK")
  set(target "machine_id_query::${name}")
  set(prefix "\${_machine_id_prefix}")
  set(location "${prefix}/${CMAKE_INSTALL_LIBDIR}/${arg_FILE}")
  if(arg_IMPLIB)
    set(location "${prefix}/${CMAKE_INSTALL_BINDIR}/${arg_FILE}")
  endif()
  if(type STREQUAL "SHARED")
    set(condition "EXISTS \"${location}\" AND\n   NOT TARGET ${target}")
  else()
    set(condition "NOT TARGET ${target}")
  endif()
  set(properties "")
  if(arg_FILE)
    string(APPEND properties "\n    IMPORTED_LOCATION \"${location}\"")
  endif()
  if(arg_IMPLIB)
    string(APPEND properties
      "\n    IMPORTED_IMPLIB \"${prefix}/${CMAKE_INSTALL_LIBDIR}/${arg_IMPLIB}\"")
  elseif(type STREQUAL "SHARED")
    string(APPEND properties "\n    IMPORTED_SONAME \"@rpath/${arg_FILE}\"")
  endif()
  if(arg_C)
    string(APPEND properties "\n    IMPORTED_LINK_INTERFACE_LANGUAGES C")
  endif()
  string(APPEND properties "\n    INTERFACE_INCLUDE_DIRECTORIES \"${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\"")
  if(arg_LINK)
    string(APPEND properties "\n    INTERFACE_LINK_LIBRARIES \"${arg_LINK}\"")
  endif()
  set(text "${${text_var}}")
  string(APPEND text "if(${condition})\n"
    "  add_library(${target} ${type} IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES${properties})\n"
    "endif()\n")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes file, named in the kit's CMake folder, of the imported targets text,
# below the comment about, and installs it there.
function(machine_id_kit_targets_file file about text)
  set(path "${kit_work_dir}/${file}")
  file(WRITE "${path}.new" "# SPDX-License-Identifier: MIT\n# ${about}\n"
    "get_filename_component(_machine_id_prefix \"\${CMAKE_CURRENT_LIST_DIR}/${kit_config_to_prefix}\" ABSOLUTE)\n"
    "${text}unset(_machine_id_prefix)\n")
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
  install(FILES "${path}" DESTINATION "${kit_cmake_dir}" COMPONENT caller-kit)
endfunction()
