# The desktop's main loop: a sleeping loop over SDL's event wait, ended by SIGINT/SIGTERM.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp)
