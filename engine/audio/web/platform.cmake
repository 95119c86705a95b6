# The browser's sound driver: Web Audio through SDL, nothing to silence.
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/driver_messages.cpp)
