# SPDX-License-Identifier: MIT
# Two archives per target, for two audiences: the helpers, which integrators
# ship to their customers' machines, and the caller's kit, which holds the key
# and stays with the integrator's sources. Both are written under the build
# tree, wherever cpack is started from.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(package_target windows-x86)
  set(package_extension zip)
elseif(APPLE)
  set(CPACK_GENERATOR TGZ)
  set(package_target macos-${CMAKE_SYSTEM_PROCESSOR})
  set(package_extension tar.gz)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" package_target)
  set(package_extension tar.gz)
endif()
set(helpers_package "${PROJECT_NAME}-${PROJECT_VERSION}-${package_target}")
set(caller_kit_package "${PROJECT_NAME}-caller-kit-${PROJECT_VERSION}-${package_target}")

install(FILES "${CMAKE_CURRENT_LIST_DIR}/README-helpers.txt" DESTINATION . RENAME README.txt
  COMPONENT helpers)
# The licence travels with each archive.
foreach(component helpers caller-kit)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . COMPONENT ${component})
endforeach()

# Both unpack into one folder of that name, as `cmake --install` lays them out.
set(CPACK_PACKAGE_FILE_NAME "${helpers_package}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL helpers caller-kit)
set(CPACK_ARCHIVE_HELPERS_FILE_NAME "${helpers_package}")
set(CPACK_ARCHIVE_CALLER-KIT_FILE_NAME "${caller_kit_package}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
