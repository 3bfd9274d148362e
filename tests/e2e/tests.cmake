# End-to-end tests: the real x86_64 program, driven from outside under Wine
# and Xvfb by the UI driver (uidrive.exe, built by the x86_64 build). The
# first test makes the template Wine prefix that the others copy.
set(E2E_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(E2E_ENVIRONMENT
  E2E_ROOT=${CMAKE_BINARY_DIR}/e2e
  E2E_PROGRAM=${MIRVATOL_WIN64_DIR}/mirvatol.exe
  E2E_DRIVER=${MIRVATOL_WIN64_DIR}/tests/e2e/uidrive.exe
  E2E_BANNER=${MIRVATOL_WIN64_DIR}/resources/banner.png
  E2E_STAND_IN=${MIRVATOL_WIN64_DIR}/tests/wine/stand_in.exe)

add_test(NAME e2e.template COMMAND bash ${E2E_SOURCE_DIR}/make_template.sh)
set_tests_properties(e2e.template PROPERTIES
  FIXTURES_SETUP e2e_template TIMEOUT 180 ENVIRONMENT "${E2E_ENVIRONMENT}")

foreach(name start_state hidpi radios main_actions quick_config readonly_cwd refused_text versions drives busy_cursor)
  add_test(NAME e2e.${name} COMMAND bash ${E2E_SOURCE_DIR}/${name}.sh)
  set_tests_properties(e2e.${name} PROPERTIES
    FIXTURES_REQUIRED e2e_template TIMEOUT 240 ENVIRONMENT "${E2E_ENVIRONMENT}")
endforeach()
