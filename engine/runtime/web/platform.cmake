# The browser's main loop: frames from requestAnimationFrame, skipped while the world is idle.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp)
