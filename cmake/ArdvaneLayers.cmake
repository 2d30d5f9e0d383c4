# Layers the build enforces. Every library publishes only its own folder, under
# the path it has in the source tree ("core/base/stringlist.h"), through a
# folder of links in the build tree that holds nothing else. A file therefore
# finds the headers of its own library and of the libraries it links to, and a
# lower layer that includes a higher one fails to compile (tests/layers checks
# that it does).

# Publishes `folder` (relative to the source root) as the include root of
# `target`, for the target itself and for whoever links to it.
function(ardvane_publish_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
