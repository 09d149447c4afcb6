# SPDX-License-Identifier: MIT
# A Windows tree's Wine: one prefix of the given kind (win32 or win64) and one
# persistent server for the whole run, outside the source tree, started and
# ended by the fixture "wine"; wine_env is the environment its tests run in.
function(add_wine_fixture winearch)
  string(MD5 tree_id "${PROJECT_BINARY_DIR}")
  set(env
    "WINEPREFIX=/tmp/machine-id-helpers-wine-${tree_id}" "WINEARCH=${winearch}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
  add_test(NAME wine.start COMMAND "${CMAKE_COMMAND}" -E env ${env}
    sh "${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine-server.sh" start)
  add_test(NAME wine.stop COMMAND "${CMAKE_COMMAND}" -E env ${env}
    sh "${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine-server.sh" stop)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
  set(wine_env "${env}" PARENT_SCOPE)
endfunction()
