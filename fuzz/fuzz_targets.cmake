# The libFuzzer targets, read by fuzz_build.cmake once the whole tree is known. One executable per input reader;
# each is named fuzz_<target> and its seeds live in corpus/<target>/.
function(tullo_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

tullo_fuzz_target(answer_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/answer_text.cpp LIBS tullo_game)
tullo_fuzz_target(backend_answers SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/backend_answers.cpp LIBS tullo_game)
tullo_fuzz_target(picture_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/picture_decode.cpp LIBS tullo_media)
tullo_fuzz_target(scene_loader SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/scene_loader.cpp LIBS tullo_core tullo_widgets)
tullo_fuzz_target(script_parser SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/script_parser.cpp LIBS tullo_automation)
tullo_fuzz_target(selector_parser SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/selector_parser.cpp LIBS tullo_automation tullo_widgets)
tullo_fuzz_target(server_api SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/server_api.cpp ${CMAKE_CURRENT_LIST_DIR}/targets/server_fixture.cpp LIBS tullo_server_core)
tullo_fuzz_target(server_http SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/server_http.cpp ${CMAKE_CURRENT_LIST_DIR}/targets/server_fixture.cpp LIBS tullo_server_http)
tullo_fuzz_target(png_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/targets/png_check.cpp LIBS tullo_server_core)
