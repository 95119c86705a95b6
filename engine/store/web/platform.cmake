# The browser's store file system: the page's in-memory files over IndexedDB (IDBFS, mounted by
# the page before the game starts), synced back after each frame that committed.
target_sources(${TULLO_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/journal_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rename_no_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_flush.cpp
)
