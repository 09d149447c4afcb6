# SPDX-License-Identifier: MIT
# Where each part installs, in GNUInstallDirs' folders, and what the install
# keeps from where every program on the machine could reach it. Included by
# the top CMakeLists.txt before the helpers' folders add their rules.
#   MACHINE_ID_HELPERS_INSTALL_DIR  the helpers' folder under the prefix; by
#     default ship/ (the one folder integrators ship, apart from the kit),
#     libexec/machine-id-helpers/ under /usr, and inside another project
#     its bin/, beside its programs
#   MACHINE_ID_INSTALL_KEY  with the kit, what holds this tree's key: its
#     header and machine-id, never under a system-wide prefix
# Sets machine_id_helpers_dir and machine_id_helpers_doc_dir (the helpers'
# README and licence: beside them in ship/, else in the docs' folder).
include_guard(DIRECTORY)

# The prefixes every program of the machine looks in. /usr/local is also
# CMake's default, which nobody chose: configure acts on the others alone
# (machine_id_chosen_system_prefix), the install on all of them.
set(machine_id_system_wide_prefixes "^/(usr(/local)?)?/*$")
set(machine_id_chosen_system_prefix OFF)
if(CMAKE_INSTALL_PREFIX MATCHES "${machine_id_system_wide_prefixes}" AND
   NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(machine_id_chosen_system_prefix ON)
endif()
set(MACHINE_ID_HELPERS_INSTALL_DIR "" CACHE STRING
  "The helpers' folder under the prefix (empty: ship, libexec/${PROJECT_NAME} under /usr, bin inside another project)")
option(MACHINE_ID_INSTALL_KEY
  "With the kit, what holds this tree's key: its header and machine-id (never system-wide)" ON)
set(machine_id_install_key OFF)
if(MACHINE_ID_INSTALL_KIT AND MACHINE_ID_INSTALL_KEY)
  set(machine_id_install_key ON)
endif()

if(NOT MACHINE_ID_HELPERS_INSTALL_DIR STREQUAL "")
  set(machine_id_helpers_dir "${MACHINE_ID_HELPERS_INSTALL_DIR}")
elseif(NOT PROJECT_IS_TOP_LEVEL)
  set(machine_id_helpers_dir "${CMAKE_INSTALL_BINDIR}")
elseif(machine_id_chosen_system_prefix)
  set(machine_id_helpers_dir "${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME}")
  if(MACHINE_ID_INSTALL_HELPERS)
    message(WARNING "The helpers, which answer whoever holds this tree's key, install into "
      "${CMAKE_INSTALL_PREFIX}/${machine_id_helpers_dir}: under ${CMAKE_INSTALL_PREFIX} they "
      "belong to one application's package, built with its key "
      "(-DMACHINE_ID_HELPERS_INSTALL_DIR=${CMAKE_INSTALL_LIBEXECDIR}/<application>); a "
      "package of the libraries installs none (-DMACHINE_ID_INSTALL_HELPERS=OFF)")
  endif()
else()
  set(machine_id_helpers_dir ship)
endif()
if(PROJECT_IS_TOP_LEVEL)
  set(machine_id_docs_dir "${CMAKE_INSTALL_DOCDIR}")
else()  # under this project's name, whatever docs folder the parent set
  set(machine_id_docs_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
endif()
if(machine_id_helpers_dir STREQUAL "ship")
  set(machine_id_helpers_doc_dir ship)
else()
  set(machine_id_helpers_doc_dir "${machine_id_docs_dir}")
endif()

# The key's header and machine-id, which answers any challenge, would let
# any program unlock the helpers of this key: a system-wide prefix given at
# configure is refused here, one given to cmake --install (or the default,
# /usr/local) when the install begins.
set(machine_id_key_refusal
  "holds this tree's key (include/machine_id_key.h, bin/machine-id), which would let any program on the machine unlock its helpers: install the key-free parts alone with -DMACHINE_ID_INSTALL_KEY=OFF (docs/integrating.md, \"Packaging for a distribution\")")
if(machine_id_install_key AND machine_id_chosen_system_prefix)
  message(FATAL_ERROR "The kit, under the prefix ${CMAKE_INSTALL_PREFIX}, ${machine_id_key_refusal}")
endif()
if(machine_id_install_key)
  install(CODE "if(CMAKE_INSTALL_PREFIX MATCHES \"${machine_id_system_wide_prefixes}\")
  message(FATAL_ERROR \"The kit, under the prefix \${CMAKE_INSTALL_PREFIX}, ${machine_id_key_refusal}\")
endif()" COMPONENT caller-kit)
endif()

# Every folder the install makes is writable by its owner alone, whatever
# the umask: a helper in a folder others may write could be replaced.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# machine_id_install_helpers_folder_check(): once the helpers are installed,
# refuses a folder of theirs that anyone may write (one that was there
# before the install, as the install makes none so). A folder its group may
# write is left alone: that group is often its owner's own.
function(machine_id_install_helpers_folder_check)
  if(NOT CMAKE_HOST_UNIX)
    return()
  endif()
  install(CODE "set(_machine_id_folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${machine_id_helpers_dir}\")
if(IS_ABSOLUTE \"${machine_id_helpers_dir}\")
  set(_machine_id_folder \"\$ENV{DESTDIR}${machine_id_helpers_dir}\")
endif()
execute_process(COMMAND find \"\${_machine_id_folder}\" -prune -perm -002 -print
  OUTPUT_VARIABLE _machine_id_writable RESULT_VARIABLE _machine_id_failed)
if(_machine_id_failed OR NOT _machine_id_writable STREQUAL \"\")
  message(FATAL_ERROR \"The helpers' folder \${_machine_id_folder} is writable by anyone (or could not be read): whoever writes it chooses what the helpers' callers start\")
endif()" COMPONENT helpers)
endfunction()
