# SPDX-License-Identifier: MIT
# The release's number and a distribution's layout, on a native Linux tree:
# included by host.cmake, after native.cmake (PKG_CONFIG_PROGRAM) and its
# READELF_PROGRAM.

# Every version this tree reports is CHANGES.md's newest release.
if(TARGET machine_id_query_shared)
  add_executable(version-consumer consumer/version.c)
  target_link_libraries(version-consumer PRIVATE machine_id_query_shared)
  machine_id_script_test(version.changes-newest-release scripts/check-version.cmake
    "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DPROJECT_VERSION=${PROJECT_VERSION}"
    "-DREADELF=${READELF_PROGRAM}"
    "-DSHARED=$<TARGET_FILE:machine_id_query_shared>,$<TARGET_FILE:machine_id_derived_shared>"
    "-DVERSION_PROGRAM=$<TARGET_FILE:version-consumer>" "-DMACHINE_ID=$<TARGET_FILE:machine-id>")
endif()

# Installed with --prefix /usr and the multiarch library folder as the docs
# say (tests/data/distribution-layout.txt); the refusals of what holds the key
# tried on this tree's installed kit.
if(PKG_CONFIG_PROGRAM AND MACHINE_ID_BUILD_SHARED AND machine_id_install_key)
  machine_id_script_test(package.distribution scripts/check-distribution.cmake NEEDS kit
    "-DGENERATOR=${CMAKE_GENERATOR}" "-DC_COMPILER=${CMAKE_C_COMPILER}"
    "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}" "-DREADELF=${READELF_PROGRAM}"
    "-DLAYOUT=${CMAKE_CURRENT_SOURCE_DIR}/data/distribution-layout.txt"
    "-DVERSION=${PROJECT_VERSION}" "-DKEYED_TREE=${PROJECT_BINARY_DIR}")
  set_tests_properties(package.distribution PROPERTIES LABELS slow)
endif()
