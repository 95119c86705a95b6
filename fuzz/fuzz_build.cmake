# The fuzz build: libFuzzer targets over the code that reads outside input, built with clang
# and AddressSanitizer + UndefinedBehaviorSanitizer. Read right after project() (fuzz/run passes
# it as CMAKE_PROJECT_INCLUDE; the top-level CMakeLists.txt may include it instead), so the
# instrumentation flags reach every library; the targets (fuzz_targets.cmake) are added once
# the whole tree has been read.
include_guard(GLOBAL)

option(TULLO_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang; see fuzz/run)" OFF)

if(TULLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TULLO_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}: "
                        "configure a separate build with CC=clang CXX=clang++, as fuzz/run does")
  endif()
  # Coverage for libFuzzer in every library; the targets themselves link the fuzzer's main().
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -g)
  add_link_options(-fsanitize=address,undefined)

  # Deferred to the end of the top-level CMakeLists.txt, when the libraries exist.
  # (EVAL, so the path is this file's folder now, not whatever it is when the call runs.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL include \"${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.cmake\")")
endif()
