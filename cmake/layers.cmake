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


# What each target links, as CMake itself holds it, for the ctest test
# `layers` (tests/layers.py), which must not depend on the generator's own
# files: file(GENERATE) writes them under every generator, once per
# configuration, into <build>/layers/links[-<config>].txt, one line a fact:
#
#   <target> TAB links|interface TAB <a CMake list>
#   <target> TAB hidden TAB <folder>
#
# `links` is what the target itself links, `interface` what those who link
# it link as well, through which the test follows the whole link line.
# Imported targets are seen only in the folder that imports them (and the
# folders below): those of a folder below the top are `hidden`, where the
# facts cannot say what they link. Called at the end of the top folder, once
# every target exists.
function(write_layer_facts)
  set(folders ${CMAKE_SOURCE_DIR})
  set(facts "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "UTILITY")
        string(APPEND facts "${target}\tlinks\t$<TARGET_PROPERTY:${target},LINK_LIBRARIES>\n"
                            "${target}\tinterface\t$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>\n")
      endif()
    endforeach()
    get_property(imported DIRECTORY ${folder} PROPERTY IMPORTED_TARGETS)
    foreach(target ${imported})
      if(TARGET ${target})
        string(APPEND facts "${target}\tinterface\t$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>\n")
      else()
        file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${folder})
        string(APPEND facts "${target}\thidden\t${where}\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/links$<$<BOOL:$<CONFIG>>:-$<CONFIG>>.txt
       CONTENT "${facts}")
endfunction()
