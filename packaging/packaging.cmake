# SPDX-License-Identifier: MIT
# Two archives per target, for two audiences: the helpers, which integrators
# ship to their customers' machines, and the caller's kit, which holds the key
# and stays with the integrator's sources. Both are written under the build
# tree, wherever cpack is started from. Each is named for the architecture
# of what it holds.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(package_target windows-x64)
  else()
    set(package_target windows-x86)
  endif()
  set(package_extension zip)
elseif(APPLE)
  set(CPACK_GENERATOR TGZ)
  list(LENGTH CMAKE_OSX_ARCHITECTURES architecture_count)
  if(MACHINE_ID_MACOS_UNIVERSAL OR architecture_count GREATER 1)
    set(package_target macos-universal)
  elseif(architecture_count EQUAL 1)
    set(package_target macos-${CMAKE_OSX_ARCHITECTURES})
  else()
    set(package_target macos-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(package_extension tar.gz)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" package_target)
  set(package_extension tar.gz)
endif()
# A build of another kind gets archives of its own name: the same program
# linked static, or under the sanitizers, is not the plain build's.
if(MACHINE_ID_STATIC)
  string(APPEND package_target "-static")
endif()
if(MACHINE_ID_SANITIZE)
  string(APPEND package_target "-sanitize")
endif()
set(helpers_package "${PROJECT_NAME}-${PROJECT_VERSION}-${package_target}")
set(caller_kit_package "${PROJECT_NAME}-caller-kit-${PROJECT_VERSION}-${package_target}")

# A 64-bit Windows caller starts the 32-bit helper of the windows-x86 tree:
# this tree has no helper of its own to ship.
set(package_components "")
if(MACHINE_ID_INSTALL_HELPERS AND (TARGET cpu-fingerprint OR TARGET platform-uuid))
  list(APPEND package_components helpers)
endif()
if(MACHINE_ID_INSTALL_HELPERS AND NOT PROJECT_IS_TOP_LEVEL AND
   NOT (TARGET cpu-fingerprint OR TARGET platform-uuid))
  message(WARNING "MACHINE_ID_INSTALL_HELPERS installs no helper here: this toolchain builds none. "
    "A 64-bit Windows program installs the 32-bit tree's cpu-fingerprint.exe itself "
    "(docs/integrating.md, A 64-bit Windows program).")
endif()
if(MACHINE_ID_INSTALL_KIT)
  list(APPEND package_components caller-kit)
endif()

# The licence travels with each archive; each has its own README. The
# helpers' lie beside them in the folder that is shipped, the kit's under
# this project's name even where a parent project set the install folders.
set(kit_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
if(helpers IN_LIST package_components)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${machine_id_helpers_doc_dir}"
    COMPONENT helpers)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/README-helpers.txt"
    DESTINATION "${machine_id_helpers_doc_dir}" RENAME README.txt COMPONENT helpers)
endif()
if(MACHINE_ID_INSTALL_KIT)
  # The README's guides and history beside it, where its links lead.
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
    "${PROJECT_SOURCE_DIR}/CHANGES.md" DESTINATION "${kit_doc_dir}" COMPONENT caller-kit)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs" DESTINATION "${kit_doc_dir}"
    COMPONENT caller-kit FILES_MATCHING PATTERN "*.md")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/kit.cmake)

# Inside another project its own packaging, if any, is the one that counts.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT package_components)
  return()
endif()

# Both unpack into one folder of that name, as `cmake --install` lays them
# out: the helpers' ship/ holds nothing of the kit's.
set(CPACK_PACKAGE_FILE_NAME "${helpers_package}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL ${package_components})
set(CPACK_ARCHIVE_HELPERS_FILE_NAME "${helpers_package}")
set(CPACK_ARCHIVE_CALLER-KIT_FILE_NAME "${caller_kit_package}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
