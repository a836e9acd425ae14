# The game as a web page, in web/page/ of the build tree: the page and its
# scripts, the game's own script, its .wasm, the packed bitmaps, the icons,
# the app's manifest and its service worker; and the release's zip of them,
# tessarn-<version>-web.zip.
set(TESSARN_WEB_SOURCE ${PROJECT_SOURCE_DIR}/packaging/web)
set(TESSARN_WEB_PAGE ${CMAKE_BINARY_DIR}/web/page)

# A program of the game's as a page in FOLDER, with the page's target
# PAGE_TARGET: index.html, its scripts, the icons, the app's manifest, the
# service worker, and the program as tessarn.js, tessarn.wasm and
# tessarn.data (the bitmaps), which is what index.html loads. The build is
# named from what its files hold, and index.html, the manifest and the
# worker name it (tools/make_offline.py).
set(TESSARN_WEB_PAGE_SOURCES page.js keys.js screen.js touch.js gamepad.js)
set(TESSARN_WEB_GAME_SOURCES storage.js game.js)
set(TESSARN_WEB_TEMPLATES index.html tessarn.webmanifest service-worker.js)
function(tessarn_web_page target folder page_target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder} OUTPUT_NAME tessarn)
  # The loops give the browser its turn by unwinding to it (asyncify).
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_IMPORTS=["_web_wait_until","_web_rest_until","_web_give_turn","take_storage_and_refresh"]
    -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=["FS"]
    "SHELL:--pre-js ${TESSARN_WEB_SOURCE}/storage.js" "SHELL:--pre-js ${TESSARN_WEB_SOURCE}/game.js"
    "SHELL:--preload-file ${TESSARN_DATA_DIR}/form8.bmp@/tessarn/form8.bmp"
    "SHELL:--preload-file ${TESSARN_DATA_DIR}/tlogo8.bmp@/tessarn/tlogo8.bmp")
  # The same files always give the same script.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/pin_package_uuid.py ${folder}/tessarn.js
            ${folder}/tessarn.data ${TESSARN_CODES_NAMESPACE})
  list(TRANSFORM TESSARN_WEB_GAME_SOURCES PREPEND ${TESSARN_WEB_SOURCE}/ OUTPUT_VARIABLE game_sources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${game_sources} ${TESSARN_ART})
  add_dependencies(${target} art)

  list(TRANSFORM TESSARN_WEB_PAGE_SOURCES PREPEND ${TESSARN_WEB_SOURCE}/ OUTPUT_VARIABLE page_sources)
  list(TRANSFORM TESSARN_WEB_ICONS PREPEND ${TESSARN_DATA_DIR}/web/ OUTPUT_VARIABLE icon_sources)
  list(TRANSFORM TESSARN_WEB_TEMPLATES PREPEND ${TESSARN_WEB_SOURCE}/ OUTPUT_VARIABLE templates)
  list(TRANSFORM templates APPEND .in)
  list(TRANSFORM TESSARN_WEB_TEMPLATES PREPEND ${folder}/ OUTPUT_VARIABLE made_files)
  add_custom_command(
    OUTPUT ${made_files}
    COMMAND ${CMAKE_COMMAND} -E copy ${page_sources} ${icon_sources} ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${TESSARN_WEB_ICON} ${folder}/tessarn.png
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/make_offline.py ${TESSARN_WEB_SOURCE} ${folder}
            ${PROJECT_VERSION}
    DEPENDS ${page_sources} ${icon_sources} ${templates} ${TESSARN_WEB_ICON} ${target}
            ${PROJECT_SOURCE_DIR}/tools/make_offline.py
    COMMENT "Making the page in ${folder}")
  add_custom_target(${page_target} ALL DEPENDS ${made_files})
endfunction()

set(TESSARN_WEB_ICON ${TESSARN_DATA_DIR}/icons/hicolor/32x32/apps/tessarn.png)
tessarn_web_page(tessarn ${TESSARN_WEB_PAGE} web_page)

# The release's zip: the page's folder whole, a README and the licence.
# The folder whole, not a list of its files: the worker keeps every file of
# the folder, and one the zip left out would fail its install on a host.
set(TESSARN_WEB_ZIP_NAME tessarn-${PROJECT_VERSION}-web)
set(TESSARN_WEB_ZIP_DIR ${CMAKE_BINARY_DIR}/web/${TESSARN_WEB_ZIP_NAME})
configure_file(${TESSARN_WEB_SOURCE}/README.txt.in ${TESSARN_WEB_ZIP_DIR}/README.txt @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${TESSARN_WEB_ZIP_DIR}/LICENSE.txt COPYONLY)
add_custom_target(web_zip
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${TESSARN_WEB_PAGE} ${TESSARN_WEB_ZIP_DIR}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/make_zip.py ${CMAKE_BINARY_DIR}/${TESSARN_WEB_ZIP_NAME}.zip
          ${TESSARN_WEB_ZIP_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/web
  DEPENDS web_page
  COMMENT "Making ${TESSARN_WEB_ZIP_NAME}.zip")
