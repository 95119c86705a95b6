# tullo_add_subdirectories(<dir>): adds every direct sub-folder of <dir> that has a
# CMakeLists.txt, in name order, so modules can be added without editing a shared list.
function(tullo_add_subdirectories dir)
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
