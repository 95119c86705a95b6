# The browser build's site, build/web/site: the page (web/page), the game's JS and wasm, the
# assets as one preloaded package (tullo.data), and a .br and a .gz beside every file for
# tullo-server to send to browsers that accept them.
set(TULLO_SITE_DIR ${PROJECT_BINARY_DIR}/site)
set(TULLO_FONT_DIR /usr/share/fonts/truetype/dejavu)
if(NOT EXISTS ${TULLO_FONT_DIR}/DejaVuSans.ttf)
  message(FATAL_ERROR "The labels' font ${TULLO_FONT_DIR}/DejaVuSans.ttf is missing: install fonts-dejavu-core")
endif()
set_target_properties(tullo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TULLO_SITE_DIR} SUFFIX .js)
target_link_options(tullo PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sTOTAL_STACK=1MB
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  -sMAX_WEBGL_VERSION=2
  -sEXPORTED_RUNTIME_METHODS=FS
  # The runtime ends with the game (the main loop's quit, a script's end), so the page learns
  # the exit status (Module.onExit) and stdout is flushed.
  -sEXIT_RUNTIME=1
  # Binaryen's post-link optimiser (with its PostEmscripten pass, which emcc runs at every
  # optimising level) writes an invalid module from this one: emcc links unoptimised and
  # wasm-opt shrinks the module afterwards, without that pass.
  -O0 -sASSERTIONS=0
  -lidbfs.js
  # SDL's Web Audio backend calls the runtime helpers this file names (autoResumeAudioContext
  # resumes sound on the first touch, click or key: browsers start it suspended). A file, as
  # their names start with '$', which the build's shell would expand.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/web/sdl-runtime-functions.json
  "SHELL:--preload-file ${TULLO_SOURCE_ASSETS_DIR}@/assets"
  # The labels' fonts, where the renderer looks for them (Debian's fonts-dejavu-core).
  "SHELL:--preload-file ${TULLO_FONT_DIR}/DejaVuSans.ttf@${TULLO_FONT_DIR}/DejaVuSans.ttf"
  "SHELL:--preload-file ${TULLO_FONT_DIR}/DejaVuSans-Bold.ttf@${TULLO_FONT_DIR}/DejaVuSans-Bold.ttf"
  # The scenes' tooling files and the art's sources stay out of the package.
  "SHELL:--exclude-file *.py"
)
set_property(TARGET tullo APPEND PROPERTY LINK_DEPENDS ${TULLO_SOURCE_ASSETS_DIR}/scenes/game.json)

find_program(TULLO_WASM_OPT wasm-opt REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tullo-wasm-shrunk.stamp
  COMMAND ${TULLO_WASM_OPT} --mvp-features --enable-mutable-globals -Oz --strip-debug --strip-producers
          ${TULLO_SITE_DIR}/tullo.wasm -o ${TULLO_SITE_DIR}/tullo.wasm
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/tullo-wasm-shrunk.stamp
  DEPENDS $<TARGET_FILE:tullo>
  COMMENT "Shrinking tullo.wasm"
  VERBATIM)

file(GLOB tullo_page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/page/*)
add_custom_target(tullo_site ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tullo_page_files} ${TULLO_SITE_DIR}
  COMMAND node ${PROJECT_SOURCE_DIR}/web/compress-site.mjs ${TULLO_SITE_DIR}
  DEPENDS tullo ${PROJECT_BINARY_DIR}/tullo-wasm-shrunk.stamp ${tullo_page_files} ${PROJECT_SOURCE_DIR}/web/compress-site.mjs
  COMMENT "The site in ${TULLO_SITE_DIR}, with .br and .gz siblings"
  VERBATIM)
