# The browser build's site, build/web/site: the page (web/page), the game's JS and wasm, the
# assets as one preloaded package (tullo.data), and a .br and a .gz beside every file for
# tullo-server to send to browsers that accept them.
set(TULLO_SITE_DIR ${PROJECT_BINARY_DIR}/site)
set_target_properties(tullo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TULLO_SITE_DIR} SUFFIX .js)
target_link_options(tullo PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sSTACK_SIZE=1MB
  -sENVIRONMENT=web
  -sFETCH=1
  -sFORCE_FILESYSTEM=1
  -sMAX_WEBGL_VERSION=2
  -sEXPORTED_RUNTIME_METHODS=FS
  -lidbfs.js
  "SHELL:--preload-file ${TULLO_SOURCE_ASSETS_DIR}@/assets"
  # The scenes' tooling files and the art's sources stay out of the package.
  "SHELL:--exclude-file *.py"
)
set_property(TARGET tullo APPEND PROPERTY LINK_DEPENDS ${TULLO_SOURCE_ASSETS_DIR}/scenes/game.json)

file(GLOB tullo_page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/page/*)
add_custom_target(tullo_site ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tullo_page_files} ${TULLO_SITE_DIR}
  COMMAND node ${PROJECT_SOURCE_DIR}/web/compress-site.mjs ${TULLO_SITE_DIR}
  DEPENDS tullo ${tullo_page_files} ${PROJECT_SOURCE_DIR}/web/compress-site.mjs
  COMMENT "The site in ${TULLO_SITE_DIR}, with .br and .gz siblings"
  VERBATIM)
