# The game as a web page, in web/page/ of the build tree: the page, its
# script, the game's .wasm, the packed bitmaps and the icon; and the
# release's zip of them, tessarn-<version>-web.zip.
set(TESSARN_WEB_SOURCE ${PROJECT_SOURCE_DIR}/packaging/web)
set(TESSARN_WEB_PAGE ${CMAKE_BINARY_DIR}/web/page)

set_target_properties(tessarn PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSARN_WEB_PAGE})
# The loops give the browser its turn by unwinding to it (asyncify).
target_link_options(tessarn PRIVATE
  -sASYNCIFY -sASYNCIFY_IMPORTS=["_web_wait_for_frame"]
  -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=["FS"] -lidbfs.js "SHELL:--pre-js ${TESSARN_WEB_SOURCE}/page.js"
  "SHELL:--preload-file ${TESSARN_DATA_DIR}/form8.bmp@/tessarn/form8.bmp"
  "SHELL:--preload-file ${TESSARN_DATA_DIR}/tlogo8.bmp@/tessarn/tlogo8.bmp")
set_property(TARGET tessarn APPEND PROPERTY LINK_DEPENDS ${TESSARN_WEB_SOURCE}/page.js ${TESSARN_ART})

set(TESSARN_WEB_ICON ${TESSARN_DATA_DIR}/icons/hicolor/32x32/apps/tessarn.png)
add_custom_command(
  OUTPUT ${TESSARN_WEB_PAGE}/index.html ${TESSARN_WEB_PAGE}/tessarn.png
  COMMAND ${CMAKE_COMMAND} -E copy ${TESSARN_WEB_SOURCE}/index.html ${TESSARN_WEB_PAGE}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${TESSARN_WEB_ICON} ${TESSARN_WEB_PAGE}/tessarn.png
  DEPENDS ${TESSARN_WEB_SOURCE}/index.html ${TESSARN_WEB_ICON}
  COMMENT "Making the page")
add_custom_target(web_page ALL DEPENDS ${TESSARN_WEB_PAGE}/index.html ${TESSARN_WEB_PAGE}/tessarn.png tessarn)
