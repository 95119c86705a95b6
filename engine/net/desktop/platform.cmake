# The desktop transport: libcurl.
find_package(CURL REQUIRED)
target_sources(${TULLO_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/curl_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curl_transport.cpp
)
target_link_libraries(${TULLO_TARGET} PRIVATE CURL::libcurl)
