# The browser build's libraries: static archives built for WebAssembly by web/build-deps into
# <folder>/prefix. The folder is TULLO_WEB_DEPS when given (as a cache variable or in the
# environment), else the one web/build-deps --print-dir names (a cache shared by every clone,
# keyed by what decides the build). Each gets the imported target name its desktop package has
# (PkgConfig::SDL2, SQLite::SQLite3, ...), so the modules link the same names on both platforms.
set(TULLO_WEB_DEPS "" CACHE PATH "The folder web/build-deps filled (its prefix/ holds the libraries); empty: the shared cache")
if(TULLO_WEB_DEPS)
  set(tullo_web_deps ${TULLO_WEB_DEPS})
elseif(NOT "$ENV{TULLO_WEB_DEPS}" STREQUAL "")
  set(tullo_web_deps $ENV{TULLO_WEB_DEPS})
else()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/web/build-deps --print-dir
    OUTPUT_VARIABLE tullo_web_deps OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT tullo_web_deps)
    message(FATAL_ERROR "web/build-deps --print-dir did not name the libraries' folder")
  endif()
endif()
# A changed web/build-deps names another folder: configure again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/build-deps)
set(TULLO_WEB_PREFIX ${tullo_web_deps}/prefix)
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
# FreeType reads compressed fonts through the web zlib (built so since web/build-deps' stamp
# freetype_zlib; before, FreeType carried a copy of zlib whose names clash with libz.a).
if(NOT EXISTS ${tullo_web_deps}/stamps/freetype_zlib)
  message(FATAL_ERROR "The WebAssembly libraries in ${tullo_web_deps} were built by an older web/build-deps "
                      "(FreeType with its own zlib): run TULLO_WEB_DEPS=${tullo_web_deps} web/build-deps to "
                      "bring them up to date, or configure with -DTULLO_WEB_DEPS= and unset TULLO_WEB_DEPS to "
                      "use the shared cache (web/build-deps fills it)")
endif()
tullo_web_library(PkgConfig::FREETYPE "${inc}/freetype2" libfreetype.a)
set_property(TARGET PkgConfig::FREETYPE APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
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
# clang 14 takes the coroutines from <experimental/coroutine> (engine/core/coroutine.h) and warns
# on every use that clang 15 will want <coroutine>; nothing here can act on that.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
