# The desktop display: a resizable SDL window with SDL's renderer (GPU where there is one), or
# headless SDL's offscreen driver with the software renderer.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_factory.cpp)
