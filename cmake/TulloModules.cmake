# Layers the build enforces. Each module (a library over one folder: engine/core, src/app,
# server, ...) gets an include root of its own that holds only its folder, under the path the
# code spells (<build>/include_roots/tullo_core/engine/core -> engine/core). A target sees the
# roots of itself and of what it links publicly, so `#include "engine/core/world.h"` works
# where tullo_core is linked and fails to compile anywhere else, and nothing in engine/ can
# reach src/ or server/. tools/layers/check_layers.py reads the module graph written at the end of
# configuring and checks the include graph against it.

# tullo_module(<target> [FOLDER <folder relative to the source root>])
# The folder defaults to the current one.
function(tullo_module target)
  cmake_parse_arguments(M "" "FOLDER" "" ${ARGN})
  if(NOT M_FOLDER)
    file(RELATIVE_PATH M_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${M_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${M_FOLDER} ${root}/${M_FOLDER} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY TULLO_MODULE_FOLDER ${M_FOLDER})
  set_property(GLOBAL APPEND PROPERTY TULLO_MODULES ${target})
endfunction()

# tullo_program(<target>): an executable built from the same folder as a module (src/main.cpp
# beside tullo_game): its sources are judged by what the program links, not by their folder.
function(tullo_program target)
  set_property(TARGET ${target} PROPERTY TULLO_MODULE_FOLDER "")
  set_property(GLOBAL APPEND PROPERTY TULLO_MODULES ${target})
endfunction()

# Keeps the names in <list> that are modules, dropping link-only entries ($<LINK_ONLY:x>: a
# private dependency of a static library, which passes no headers on).
function(_tullo_module_names out modules)
  set(names "")
  foreach(item IN LISTS ARGN)
    if(item IN_LIST modules)
      list(APPEND names ${item})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes <build>/module_graph.txt, one line per fact:
#   module <target> <folder>
#   links <target> <module>...      what the target links, publicly or privately
#   passes <target> <module>...     what it passes on to whoever links it (public links)
#   sources <target> <file>...      its source files in the tree (they belong to it whatever
#                                   their folder)
function(tullo_write_module_graph)
  get_property(modules GLOBAL PROPERTY TULLO_MODULES)
  set(text "")
  foreach(m IN LISTS modules)
    get_target_property(folder ${m} TULLO_MODULE_FOLDER)
    get_target_property(dir ${m} SOURCE_DIR)
    get_target_property(files ${m} SOURCES)
    set(sources "")
    foreach(f IN LISTS files)
      cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE f)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${f} NORMALIZE inside)
      if(inside)
        file(RELATIVE_PATH f ${PROJECT_SOURCE_DIR} ${f})
        list(APPEND sources ${f})
      endif()
    endforeach()
    list(JOIN sources " " sources)
    get_target_property(type ${m} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${m} LINK_LIBRARIES)
    endif()
    get_target_property(passes ${m} INTERFACE_LINK_LIBRARIES)
    _tullo_module_names(links "${modules}" ${links})
    _tullo_module_names(passes "${modules}" ${passes})
    list(JOIN links " " links)
    list(JOIN passes " " passes)
    string(APPEND text "module ${m} ${folder}\nlinks ${m} ${links}\npasses ${m} ${passes}\nsources ${m} ${sources}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/module_graph.txt "${text}")
endfunction()
