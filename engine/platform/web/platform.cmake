# The browser's platform services: the Web Share API (a download where there is none), new tabs
# for addresses, and no folder lock (a tab's IndexedDB has no second process to keep off).
target_sources(${TULLO_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/browser_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_folder_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_services.cpp
)
