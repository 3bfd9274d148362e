# The Wine end-to-end tests, registered in the native build and run against
# the x86_64 Windows build in MIRVATOL_WIN64_DIR by tests/wine/run.sh.
# wine.prefix makes a template prefix once per ctest run; each case copies it
# into a folder of its own, so cases run side by side.
set(MIRVATOL_WINE_PROGRAMS ${MIRVATOL_WIN64_DIR}/tests/wine)
set(MIRVATOL_WINE_WORK ${CMAKE_BINARY_DIR}/wine)
set(MIRVATOL_WINE_DRIVER ${CMAKE_CURRENT_LIST_DIR}/run.sh)

add_test(NAME wine.prefix
         COMMAND ${MIRVATOL_WINE_DRIVER} template ${MIRVATOL_WINE_WORK}/template)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 180 LABELS wine)

add_test(NAME wine.prefix.remove
         COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIRVATOL_WINE_WORK}/template)
set_tests_properties(wine.prefix.remove PROPERTIES FIXTURES_CLEANUP wine_prefix LABELS wine)

# test name -> case of run.sh
set(MIRVATOL_WINE_CASES
  wine.platform=platform
  wine.immunize.all=all
  wine.immunize.selected=selected
  wine.immunize.readonly=readonly
  wine.tweaks.import=tweaks
  wine.tweaks.failures=tweak-failures
  wine.tweaks.machine_policy=machine-policy
)
foreach(entry IN LISTS MIRVATOL_WINE_CASES)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 case)
  # timeout sends TERM first, so that the driver still ends its Wine server
  # and lifts the write protection of its folders.
  add_test(NAME ${name}
           COMMAND timeout -k 10 170 ${MIRVATOL_WINE_DRIVER} ${case} ${MIRVATOL_WINE_WORK}/template
                   ${MIRVATOL_WINE_PROGRAMS} ${MIRVATOL_WINE_WORK}/${case})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 200 LABELS wine)
endforeach()
