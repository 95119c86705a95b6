# The desktop's sound driver: ALSA, whose own error lines are silenced.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_sources(${TULLO_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/driver_messages.cpp)
target_link_libraries(${TULLO_TARGET} PRIVATE PkgConfig::ALSA)
