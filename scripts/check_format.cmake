# Checks that the C++ sources follow the project's .clang-format.
#   cmake -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<program> -P scripts/check_format.cmake
# Prints each file that clang-format would change and fails if there is one. Without clang-format
# it says it skipped, except under CI (CI=true), where a check that cannot run is a failure.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is needed")
endif()
if(NOT CLANG_FORMAT)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "clang-format is not installed; CI must check the format "
      "(scripts/veklink.sh test installs it)")
  endif()
  message(STATUS "source_format skipped: clang-format is not installed")
  return()
endif()

set(_folders core link codec protocol sim connect ui viewer history instrument tagwriter shell
  app cli tests bench fuzz docs/screenshots)
set(_files)
foreach(_folder IN LISTS _folders)
  file(GLOB_RECURSE _found "${SOURCE_DIR}/${_folder}/*.cpp" "${SOURCE_DIR}/${_folder}/*.h")
  list(APPEND _files ${_found})
endforeach()
# The include check's fixture is a tree of deliberate breaks, not code.
list(FILTER _files EXCLUDE REGEX "/tests/scripts/fixture/")
list(SORT _files)

# One run over every file; clang-format names each place it would change.
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${_files}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _out)
set(_unformatted)
if(NOT _rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: error:" _hits "${_out}")
  foreach(_hit IN LISTS _hits)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" _file "${_hit}")
    file(RELATIVE_PATH _rel ${SOURCE_DIR} ${_file})
    list(APPEND _unformatted ${_rel})
  endforeach()
  list(REMOVE_DUPLICATES _unformatted)
  if(NOT _unformatted)
    message(FATAL_ERROR "clang-format failed:\n${_out}")
  endif()
endif()

list(LENGTH _files _count)
if(_unformatted)
  list(JOIN _unformatted "\n  " _list)
  message(FATAL_ERROR "Not formatted as .clang-format says (run clang-format -i):\n  ${_list}")
endif()
message(STATUS "${_count} files formatted as .clang-format says")
