# The browser's workers: none (the page runs without shared memory), every job on the caller.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/worker_threads.cpp)
