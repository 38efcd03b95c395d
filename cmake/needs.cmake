get_filename_component(needs_source_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# A test that needs programs or files beside the build, registered always:
# where one is missing, it is a skipped test that says which (tests/require.sh).
#
#   add_test_needing(<name> [PROGRAMS <program>...] [FILES <path>...]
#                    [MISSING <what>...] [WORKING_DIRECTORY <folder>]
#                    COMMAND <command>...)
function(add_test_needing name)
  cmake_parse_arguments(PARSE_ARGV 1 need "" "WORKING_DIRECTORY" "PROGRAMS;FILES;MISSING;COMMAND")
  set(checks)
  foreach(program ${need_PROGRAMS})
    list(APPEND checks --program ${program})
  endforeach()
  foreach(path ${need_FILES})
    list(APPEND checks --file ${path})
  endforeach()
  foreach(what ${need_MISSING})
    list(APPEND checks --missing ${what})
  endforeach()
  if(NOT need_WORKING_DIRECTORY)
    set(need_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name}
    COMMAND ${needs_source_root}/tests/require.sh ${checks} -- ${need_COMMAND}
    WORKING_DIRECTORY ${need_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
