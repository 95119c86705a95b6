# The platform the engine is built for, chosen once at configure time: `desktop` (Linux, a
# window through SDL, libcurl, POSIX files and threads) or `web` (WebAssembly in a browser).
# Every engine module with something platform-bound keeps it in a folder per platform beside
# its portable code (engine/net/desktop, engine/net/web, ...); each such folder has a
# platform.cmake that adds its sources and libraries to the module's target. Only the chosen
# platform's folders are compiled, so a desktop build never compiles a browser file and the
# other way round. docs/engine/platform-seams.md lists the seams.
if(EMSCRIPTEN)
  set(_tullo_default_platform web)
else()
  set(_tullo_default_platform desktop)
endif()
set(TULLO_PLATFORM ${_tullo_default_platform} CACHE STRING "The platform to build the engine for: desktop or web")
set_property(CACHE TULLO_PLATFORM PROPERTY STRINGS desktop web)
if(NOT TULLO_PLATFORM MATCHES "^(desktop|web)$")
  message(FATAL_ERROR "TULLO_PLATFORM is \"${TULLO_PLATFORM}\": choose desktop or web (-DTULLO_PLATFORM=desktop)")
endif()
message(STATUS "Tullo platform: ${TULLO_PLATFORM}")

# tullo_platform_part(<target>): adds the chosen platform's part of the module in the current
# folder: includes <folder>/<platform>/platform.cmake, which sees the target as ${TULLO_TARGET}
# and its own folder as ${CMAKE_CURRENT_LIST_DIR}.
function(tullo_platform_part target)
  set(part ${CMAKE_CURRENT_SOURCE_DIR}/${TULLO_PLATFORM}/platform.cmake)
  if(NOT EXISTS ${part})
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${part})
    message(FATAL_ERROR "${target} has no ${TULLO_PLATFORM} implementation: ${shown} is missing. "
                        "Write it (see docs/engine/platform-seams.md) or configure another platform "
                        "with -DTULLO_PLATFORM=desktop|web")
  endif()
  set(TULLO_TARGET ${target})
  include(${part})
endfunction()
