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
# FreeType's gzip reader carries its own copy of zlib's inflate and exports some of it under
# zlib's names (inflate_fast, zcalloc, ...), which then clash with libz.a. The build uses a copy
# of the archive whose gzip reader is compiled again with those names prefixed.
set(tullo_zlib_names crc32_combine crc32_combine64 crc32_combine_gen crc32_combine_gen64 crc32_combine_op
  crc32_z get_crc_table inflateInit_ inflateResetKeep inflateSyncPoint inflateUndermine inflateValidate
  inflate_copyright inflate_fast inflate_table zError z_errmsg zcalloc zcfree zlibCompileFlags zlibVersion)
set(tullo_web_libs ${PROJECT_BINARY_DIR}/web-libs)
file(GLOB tullo_freetype_src LIST_DIRECTORIES true ${tullo_web_deps}/src/freetype-*/src/gzip)
if(NOT tullo_freetype_src)
  message(FATAL_ERROR "FreeType's sources are not in ${tullo_web_deps}/src: run web/build-deps --clean")
endif()
list(GET tullo_freetype_src 0 tullo_freetype_src)
cmake_path(GET tullo_freetype_src PARENT_PATH tullo_freetype_src)
cmake_path(GET tullo_freetype_src PARENT_PATH tullo_freetype_src)
if(NOT EXISTS ${tullo_web_libs}/libfreetype.a OR ${TULLO_WEB_PREFIX}/lib/libfreetype.a IS_NEWER_THAN ${tullo_web_libs}/libfreetype.a)
  file(MAKE_DIRECTORY ${tullo_web_libs})
  set(renames "")
  foreach(name IN LISTS tullo_zlib_names)
    list(APPEND renames -D${name}=tullo_ft_${name})
  endforeach()
  execute_process(
    COMMAND ${CMAKE_C_COMPILER} -Os -DFT2_BUILD_LIBRARY ${renames} -I${tullo_web_deps}/build/freetype/include
            -I${tullo_freetype_src}/include -c ${tullo_freetype_src}/src/gzip/ftgzip.c -o ${tullo_web_libs}/ftgzip.c.o
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not compile FreeType's gzip reader again (${tullo_freetype_src}); run web/build-deps --clean")
  endif()
  file(COPY_FILE ${TULLO_WEB_PREFIX}/lib/libfreetype.a ${tullo_web_libs}/libfreetype.a)
  execute_process(COMMAND ${CMAKE_AR} r ${tullo_web_libs}/libfreetype.a ${tullo_web_libs}/ftgzip.c.o RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not put FreeType's gzip reader into ${tullo_web_libs}/libfreetype.a")
  endif()
endif()
add_library(PkgConfig::FREETYPE INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::FREETYPE PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${inc}/freetype2" INTERFACE_LINK_LIBRARIES ${tullo_web_libs}/libfreetype.a)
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
