# The desktop's platform services: xdg-open through posix_spawn, and flock for the data folder.
target_sources(${TULLO_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/data_folder_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_services.cpp
)
