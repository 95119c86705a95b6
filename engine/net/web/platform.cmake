# The browser's transport: the page's fetch(), through the JS glue in fetch_transport.cpp.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fetch_transport.cpp)
