# SPDX-License-Identifier: MIT
# machine_id_query and machine_id_derived as shared libraries too, beside
# the static ones, for programs that load them at run time (a
# foreign-function interface, a plug-in host) or link them so: each built
# from its static twin's own sources, options and links, exporting exactly
# its public API (the names below; the test of each library's dynamic
# symbol table holds it).
#   Linux:   libmachine_id_query.so.<major> (its SONAME) and .so.<version>
#   Windows: machine_id_query.dll, its mingw import library
#            libmachine_id_query_shared.dll.a, the version in its resource
#   macOS:   libmachine_id_query.<major>.dylib, install name @rpath/...
# No unversioned name (libmachine_id_query.so, a libmachine_id_query.dll.a
# that -lmachine_id_query would find first): -lmachine_id_query keeps
# linking the static library, as the kit's pkg-config files say.
include_guard(DIRECTORY)
option(MACHINE_ID_BUILD_SHARED
  "Build machine_id_query and machine_id_derived as shared libraries too, beside the static ones"
  ${PROJECT_IS_TOP_LEVEL})

# Each library's public API, for its export list; the wide forms on Windows alone.
set(machine_id_query_exports
  machine_id_query_keyed machine_id_query_with machine_id_query_beside_module_keyed
  machine_id_key_band machine_id_key_fresh_challenge machine_id_key_response
  machine_id_status_text machine_id_query_version machine_id_locate)
set(machine_id_derived_exports
  machine_id_query_derived_keyed machine_id_query_derived_with
  machine_id_query_derived_beside_module_keyed)
# What each DLL's version resource says it is.
set(machine_id_query_description "Starts a machine-id helper and reads the identifier it reports")
set(machine_id_derived_description "Derives a machine identifier for one application")
if(WIN32)
  list(APPEND machine_id_query_exports
    machine_id_query_keyed_w machine_id_query_with_w machine_id_query_beside_module_keyed_w
    machine_id_locate_w)
  list(APPEND machine_id_derived_exports
    machine_id_query_derived_keyed_w machine_id_query_derived_with_w
    machine_id_query_derived_beside_module_keyed_w)
endif()

# Writes the export list of library, names, in the linker's form for this
# platform; sets file_var to the file's path and option_var to the link
# option that applies it.
function(machine_id_export_list library names file_var option_var)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/exports")
  if(WIN32)
    set(file "${folder}/${library}.def")
    list(JOIN names "\n  " lines)
    file(CONFIGURE OUTPUT "${file}" CONTENT "EXPORTS\n  ${lines}\n" @ONLY)
    set(option "")  # a .def among a DLL's sources is its export list
  elseif(APPLE OR MACHINE_ID_MACOS_UNIVERSAL)
    set(file "${folder}/${library}.exports")
    list(TRANSFORM names PREPEND "_")  # Mach-O decorates C names
    list(JOIN names "\n" lines)
    file(CONFIGURE OUTPUT "${file}" CONTENT "${lines}\n" @ONLY)
    set(option "LINKER:-exported_symbols_list,${file}")
  else()
    set(file "${folder}/${library}.map")
    list(JOIN names ";\n    " lines)
    file(CONFIGURE OUTPUT "${file}" CONTENT "{\n  global:\n    ${lines};\n  local: *;\n};\n" @ONLY)
    set(option "LINKER:--version-script=${file}")
  endif()
  set(${file_var} "${file}" PARENT_SCOPE)
  set(${option_var} "${option}" PARENT_SCOPE)
endfunction()

# Adds <static>_shared, the shared twin of the static library static: its
# sources, include folders, definitions, options and links, its public API
# alone exported. What it links of the caller's stays static, hidden inside
# it (the derived library's query is its own, as is where it looks for a
# bare name); what its users link, the sibling's twin.
function(machine_id_shared_twin static)
  set(shared ${static}_shared)
  foreach(property SOURCES INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   COMPILE_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(${property} ${static} ${property})
    if(NOT ${property})
      set(${property} "")
    endif()
  endforeach()
  foreach(sibling machine_id_query machine_id_derived)
    list(TRANSFORM INTERFACE_LINK_LIBRARIES REPLACE "^${sibling}$" "${sibling}_shared")
  endforeach()
  # A static library's private links reach its users as $<LINK_ONLY:...>; a
  # shared one's do not reach them at all.
  list(FILTER INTERFACE_LINK_LIBRARIES EXCLUDE REGEX "^\\$<LINK_ONLY:")
  machine_id_export_list(${static} "${${static}_exports}" export_file export_option)
  if(WIN32)
    set(rc_version "${PROJECT_VERSION}")
    string(REPLACE "." "," rc_version_numbers "${rc_version}")
    set(rc_file_type 2)
    set(rc_description "${${static}_description}")
    set(rc_file_name ${static}.dll)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in"
      "${CMAKE_CURRENT_BINARY_DIR}/exports/${static}.rc" @ONLY)
    list(APPEND SOURCES "${export_file}" "${CMAKE_CURRENT_BINARY_DIR}/exports/${static}.rc")
  endif()
  add_library(${shared} SHARED ${SOURCES})
  add_library(machine_id_query::${shared} ALIAS ${shared})
  target_include_directories(${shared} PRIVATE ${INCLUDE_DIRECTORIES})
  target_compile_definitions(${shared} PRIVATE ${COMPILE_DEFINITIONS})
  target_compile_options(${shared} PRIVATE ${COMPILE_OPTIONS})
  target_link_libraries(${shared} PRIVATE ${LINK_LIBRARIES})
  set_target_properties(${shared} PROPERTIES
    OUTPUT_NAME ${static} EXPORT_NAME ${shared} MACHINE_ID_HOLDS_NO_KEY ON
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    INTERFACE_INCLUDE_DIRECTORIES "${INTERFACE_INCLUDE_DIRECTORIES}"
    INTERFACE_LINK_LIBRARIES "${INTERFACE_LINK_LIBRARIES}"
    LINK_DEPENDS "${export_file}" MACHINE_ID_EXPORTS "${${static}_exports}")
  if(WIN32)
    # No runtime DLL of the compiler's to ship beside it; no time stamp, so
    # that every build of one source gives the same bytes, whatever its key.
    set_target_properties(${shared} PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
      IMPORT_SUFFIX "_shared.dll.a")
    target_link_options(${shared} PRIVATE -static LINKER:--no-insert-timestamp)
  elseif(APPLE)
    # A Mac's own build: Mach-O binds a dylib's own calls inside it already.
    set_target_properties(${shared} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_NAME_DIR "@rpath")
    target_link_options(${shared} PRIVATE ${export_option})
  else()
    set_target_properties(${shared} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    # Its own calls bind to itself, whatever else a process has loaded; and
    # nothing it needs is left for the program to bring.
    target_link_options(${shared} PRIVATE ${export_option} LINKER:-Bsymbolic)
    if(NOT MACHINE_ID_SANITIZE)  # the sanitizers' runtime is the program's to bring
      target_link_options(${shared} PRIVATE LINKER:-z,defs)
    endif()
  endif()
  if(MACHINE_ID_INSTALL_KIT)
    install(TARGETS ${shared} EXPORT ${static}_targets
      LIBRARY COMPONENT caller-kit NAMELINK_SKIP
      RUNTIME COMPONENT caller-kit
      ARCHIVE COMPONENT caller-kit)
  endif()
endfunction()

# The macOS universal build's twin of static (each slice's static library
# machine_id_query-<arch> or machine_id_derived-<arch>): each slice linked
# from its static twin's sources, options and links as a dylib for the
# library's minimum macOS, the slices joined into
# lib/lib<static>.<major>.dylib, whose install name is @rpath/ and its own
# name: the program that links it says where it lies.
function(machine_id_macos_shared static)
  set(shared ${static}_shared)
  set(file_name lib${static}.${PROJECT_VERSION_MAJOR}.dylib)
  machine_id_export_list(${static} "${${static}_exports}" export_file export_option)
  list(GET MACOS_SLICES 0 first)
  get_target_property(sources ${static}-${first} SOURCES)
  set(universal "${CMAKE_CURRENT_BINARY_DIR}/lib/${file_name}")
  machine_id_macos_universal(${shared} "${universal}" SHARED LIBRARY_MINIMUM
    OUTPUT_NAME ${static}.${PROJECT_VERSION_MAJOR} TARGET ${shared}_universal
    SETUP machine_id_macos_shared_slice SOURCES ${sources})
  foreach(arch IN LISTS MACOS_SLICES)
    # Compiled with every name visible, so that the export list, not the
    # compiler, decides what the dylib exports.
    target_compile_options(${shared}-${arch} PRIVATE -fvisibility=default)
    target_link_options(${shared}-${arch} PRIVATE ${export_option}
      LINKER:-current_version,${PROJECT_VERSION}
      LINKER:-compatibility_version,${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    set_target_properties(${shared}-${arch} PROPERTIES
      INSTALL_NAME_DIR "@rpath" BUILD_WITH_INSTALL_NAME_DIR ON
      LINK_DEPENDS "${export_file}" MACHINE_ID_EXPORTS "${${static}_exports}")
  endforeach()
  set_target_properties(${shared}_universal PROPERTIES MACHINE_ID_EXPORTS "${${static}_exports}")
  if(MACHINE_ID_INSTALL_KIT)
    install(FILES "${universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
  endif()
endfunction()

# Gives slice, <static>_shared-<arch>, its static twin's include folders,
# definitions and links, and the library's C99.
function(machine_id_macos_shared_slice slice)
  string(REPLACE "_shared-" "-" static_slice "${slice}")
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
    get_target_property(${property} ${static_slice} ${property})
    if(NOT ${property})
      set(${property} "")
    endif()
  endforeach()
  target_include_directories(${slice} PRIVATE ${INCLUDE_DIRECTORIES})
  target_compile_definitions(${slice} PRIVATE ${COMPILE_DEFINITIONS})
  target_link_libraries(${slice} PRIVATE ${LINK_LIBRARIES})
  machine_id_caller_c99(${slice})
endfunction()
