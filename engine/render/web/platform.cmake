# The browser display: the page's canvas through SDL's Emscripten driver, at the device pixel ratio.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_factory.cpp)
