# tullo_merge_assets(<out> <tree>...): makes <out> a folder of symbolic links to every file of
# the trees, later trees laid over earlier ones, so a world rooted at <out> finds both. Tests and
# benchmarks use the game's assets/ with the test-only art and scenes of tests/assets/ over
# them; the game ships assets/ alone. Rebuilt at every configure (CONFIGURE_DEPENDS: a file
# added to either tree configures again).
function(tullo_merge_assets out)
  file(REMOVE_RECURSE ${out})
  foreach(tree IN LISTS ARGN)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${tree} ${tree}/*)
    foreach(f IN LISTS files)
      get_filename_component(dir ${out}/${f} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${tree}/${f} ${out}/${f} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()
