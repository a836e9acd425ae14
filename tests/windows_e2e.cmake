# End to end under Wine on an Xvfb display: the same tests as on Linux,
# against tessarn.exe, with the game started through tools/wine_run.sh and
# more time allowed for Wine to start it.
foreach(module test_menu test_play test_window test_bad_files test_windows_endings)
  add_test(NAME windows.e2e.${module}
           COMMAND /usr/bin/python3 -B -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(windows.e2e.${module} PROPERTIES
    ENVIRONMENT "TESSARN_BIN=$<TARGET_FILE:tessarn>;TESSARN_DATA=${TESSARN_DATA_DIR};TESSARN_RUNNER=${PROJECT_SOURCE_DIR}/tools/wine_run.sh;TESSARN_START_SECONDS=8"
    RUN_SERIAL TRUE
    TIMEOUT 600)
endforeach()
