# The desktop's store file system: Linux renames, and SQLite's own syncing.
target_sources(${TULLO_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/journal_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rename_no_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_flush.cpp
)
