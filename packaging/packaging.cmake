# SPDX-License-Identifier: MIT
# Two archives per target, for two audiences: the helpers, which integrators
# ship to their customers' machines, and the kit, which holds the key
# and stays with the integrator's sources. Both are written under the build
# tree, wherever cpack is started from. Each is named for the architecture
# of what it holds.
include("${CMAKE_CURRENT_LIST_DIR}/package-target.cmake")
machine_id_package_target(package_target)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(helpers_package "${PROJECT_NAME}-${PROJECT_VERSION}-${package_target}")
set(caller_kit_package "${PROJECT_NAME}-caller-kit-${PROJECT_VERSION}-${package_target}")

# A 64-bit Windows caller starts the 32-bit helper of the windows-x86 tree:
# this tree has no helper of its own to ship. Inside a parent project it
# installs that tree's, once its key is checked as machine_id_helpers_beside
# checks it; its own archives (the windows-x64 preset's) hold none.
set(package_components "")
if(MACHINE_ID_INSTALL_HELPERS AND (TARGET cpu-fingerprint OR TARGET platform-uuid))
  list(APPEND package_components helpers)
elseif(MACHINE_ID_INSTALL_HELPERS AND NOT PROJECT_IS_TOP_LEVEL AND WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  machine_id_x86_helper(x86_helper MACHINE_ID_INSTALL_HELPERS)
  install(PROGRAMS "${x86_helper}" DESTINATION "${machine_id_helpers_dir}" COMPONENT helpers)
  list(APPEND package_components helpers)
endif()
if(MACHINE_ID_INSTALL_KIT)
  list(APPEND package_components caller-kit)
endif()

# The licence travels with each archive; each has its own README. The
# helpers' lie beside them in ship/, the folder that is shipped, the kit's
# in the docs' folder (install-layout.cmake says which).
set(kit_doc_dir "${machine_id_docs_dir}")
if(helpers IN_LIST package_components)
  machine_id_install_helpers_folder_check()
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${machine_id_helpers_doc_dir}"
    COMPONENT helpers)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/README-helpers.txt"
    DESTINATION "${machine_id_helpers_doc_dir}" RENAME README.txt COMPONENT helpers)
endif()
# The README, its guides and history, and the benchmark's figures the guides
# show, beside it where its links lead; a link to a header of caller/ leads
# to the kit's include folder in the kit's copies. Every guide is taken:
# one added is in the kit at the next build. kit_docs: what the kit holds
# of them, inside kit_doc_dir.
file(GLOB kit_guides CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/docs/*.md")
file(GLOB kit_figures CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/bench/results/*")
set(kit_docs LICENSE CHANGES.md README.md ${kit_guides} ${kit_figures})
if(MACHINE_ID_INSTALL_KIT)
  cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_INCLUDEDIR BASE_DIRECTORY
    "${CMAKE_INSTALL_PREFIX}/${kit_doc_dir}" OUTPUT_VARIABLE kit_include_from_docs)
  foreach(doc README.md ${kit_guides})
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${doc}")
    file(READ "${PROJECT_SOURCE_DIR}/${doc}" text)
    if(doc MATCHES "/")
      string(REPLACE "](../caller/" "](../${kit_include_from_docs}/" text "${text}")
    else()
      string(REPLACE "](caller/" "](${kit_include_from_docs}/" text "${text}")
    endif()
    set(copy "${PROJECT_BINARY_DIR}/kit-docs/${doc}")
    file(WRITE "${copy}.new" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
    get_filename_component(folder "${doc}" DIRECTORY)
    install(FILES "${copy}" DESTINATION "${kit_doc_dir}/${folder}" COMPONENT caller-kit)
  endforeach()
  foreach(doc LICENSE CHANGES.md ${kit_figures})
    get_filename_component(folder "${doc}" DIRECTORY)
    install(FILES "${PROJECT_SOURCE_DIR}/${doc}" DESTINATION "${kit_doc_dir}/${folder}"
      COMPONENT caller-kit)
  endforeach()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/kit.cmake)

# Inside another project its own packaging, if any, is the one that counts.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT package_components)
  return()
endif()

# Both unpack into one folder of that name, as `cmake --install` lays them
# out: the helpers' ship/ holds nothing of the kit's.
set(CPACK_PACKAGE_FILE_NAME "${helpers_package}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL ${package_components})
set(CPACK_ARCHIVE_HELPERS_FILE_NAME "${helpers_package}")
set(CPACK_ARCHIVE_CALLER-KIT_FILE_NAME "${caller_kit_package}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
