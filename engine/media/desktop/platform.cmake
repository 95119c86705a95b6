# The desktop's workers: threads.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/worker_threads.cpp)
