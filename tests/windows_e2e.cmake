# The installer, and one of the same files with a lower version, which the
# installer's test upgrades from.
set(earlier_installer ${CMAKE_BINARY_DIR}/tessarn-3.9.0-win64.msi)
tessarn_msi(windows_msi_earlier 3.9.0 ${earlier_installer})
add_custom_target(windows_installers ALL)
add_dependencies(windows_installers windows_msi windows_msi_earlier)
set(installers "TESSARN_MSI=${CMAKE_BINARY_DIR}/${TESSARN_ZIP_NAME}.msi;TESSARN_MSI_EARLIER=${earlier_installer};TESSARN_VERSION=${PROJECT_VERSION}")

# Holds the record open as another program would, while the game saves.
add_executable(hold_record windows/hold_record.cpp)
target_compile_options(hold_record PRIVATE -Wall -Wextra)
set(holder "TESSARN_HOLD_RECORD=$<TARGET_FILE:hold_record>")

# End to end under Wine on an Xvfb display: the same tests as on Linux,
# against tessarn.exe, with the game started through tools/wine_run.sh and
# more time allowed for Wine to start it.
foreach(module test_menu test_play test_window test_bad_files test_windows_endings test_windows_record
               test_windows_installer)
  add_test(NAME windows.e2e.${module}
           COMMAND /usr/bin/python3 -B -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(windows.e2e.${module} PROPERTIES
    ENVIRONMENT "TESSARN_BIN=$<TARGET_FILE:tessarn>;TESSARN_DATA=${TESSARN_DATA_DIR};TESSARN_RUNNER=${PROJECT_SOURCE_DIR}/tools/wine_run.sh;TESSARN_START_SECONDS=8;TESSARN_LOOK_LOG=${CMAKE_BINARY_DIR}/e2e-looks.txt;${installers};${holder}"
    RUN_SERIAL TRUE
    TIMEOUT 600)
endforeach()
