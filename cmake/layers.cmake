# Each target sees only the headers it is given. Sources include project
# headers by their path from the top ("platform/platform.h"); what a target
# may include is an include folder of its own under the build tree, holding
# links to just those source folders and headers. A header of a layer that a
# target does not link is then not found, and the build fails.
#
#   expose(<target> <PUBLIC|PRIVATE|INTERFACE> <path>...)
#
# Each path, from the top of the source tree, is a folder (everything in it,
# its subfolders too) or a single header.

get_filename_component(layers_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(expose target scope)
  set(folder ${CMAKE_BINARY_DIR}/exposed/${target}.${scope})
  # Made afresh at each configure, so that a path no longer exposed is gone.
  get_property(made GLOBAL PROPERTY exposed_folders)
  if(NOT folder IN_LIST made)
    file(REMOVE_RECURSE ${folder})
    set_property(GLOBAL APPEND PROPERTY exposed_folders ${folder})
  endif()
  foreach(path ${ARGN})
    if(NOT EXISTS ${layers_source_root}/${path})
      message(FATAL_ERROR "expose(${target}): ${path} does not exist")
    endif()
    get_filename_component(parent ${folder}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${layers_source_root}/${path} ${folder}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${folder})
endfunction()

