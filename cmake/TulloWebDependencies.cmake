# The browser build's libraries: static archives built for WebAssembly by web/build-deps into
# $TULLO_WEB_DEPS/prefix (default build/web-deps/prefix). Each gets the imported target name its
# desktop package has (PkgConfig::SDL2, SQLite::SQLite3, ...), so the modules link the same names
# on both platforms.
set(TULLO_WEB_DEPS "$ENV{TULLO_WEB_DEPS}" CACHE PATH "The folder web/build-deps filled (its prefix/ holds the libraries)")
if(NOT TULLO_WEB_DEPS)
  set(TULLO_WEB_DEPS ${PROJECT_SOURCE_DIR}/build/web-deps CACHE PATH "" FORCE)
endif()
set(TULLO_WEB_PREFIX ${TULLO_WEB_DEPS}/prefix)
if(NOT EXISTS ${TULLO_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "No WebAssembly libraries in ${TULLO_WEB_PREFIX}: run web/build-deps first "
                      "(or point TULLO_WEB_DEPS at the folder it filled)")
endif()

# tullo_web_library(<target> <include dir> <archives...>)
function(tullo_web_library target include)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(archives "")
  foreach(a IN LISTS ARGN)
    list(APPEND archives ${TULLO_WEB_PREFIX}/lib/${a})
  endforeach()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include}"
    INTERFACE_LINK_LIBRARIES "${archives}")
endfunction()

set(inc ${TULLO_WEB_PREFIX}/include)
# SDL2's own folder comes before the sysroot, whose SDL1 headers carry the same names.
include_directories(BEFORE SYSTEM ${inc}/SDL2)
tullo_web_library(PkgConfig::SDL2 "${inc}/SDL2;${inc}" libSDL2.a)
tullo_web_library(PkgConfig::FREETYPE "${inc}/freetype2" libfreetype.a)
tullo_web_library(PkgConfig::SDL2_TTF "${inc}/SDL2" libSDL2_ttf.a)
set_property(TARGET PkgConfig::SDL2_TTF APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::FREETYPE PkgConfig::SDL2)
tullo_web_library(PkgConfig::SDL2_IMAGE "${inc}/SDL2" libSDL2_image.a)
set_property(TARGET PkgConfig::SDL2_IMAGE APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::SDL2)
tullo_web_library(PkgConfig::SDL2_MIXER "${inc}/SDL2" libSDL2_mixer.a)
set_property(TARGET PkgConfig::SDL2_MIXER APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::SDL2)
tullo_web_library(PkgConfig::LIBDEFLATE "${inc}" libdeflate.a)
tullo_web_library(SQLite::SQLite3 "${inc}" libsqlite3.a)
tullo_web_library(ZLIB::ZLIB "${inc}" libz.a)
tullo_web_library(PNG::PNG "${inc}" libpng16.a)
set_property(TARGET PNG::PNG APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
tullo_web_library(JPEG::JPEG "${inc}" libjpeg.a)
# Header-only libraries: the system's headers, linked into the prefix by web/build-deps.
tullo_web_library(nlohmann_json::nlohmann_json "${inc}")
tullo_web_library(CLI11::CLI11 "${inc}")
# One thread: the page runs without SharedArrayBuffer, so the engine's workers run inline.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
unset(inc)

# Emscripten turns C++ exceptions off by default; the engine reports errors with them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# No libcurl in the browser: engine/net's desktop transport does not build there yet (the
# browser's goes through fetch). The empty target lets the rest configure and compile.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
