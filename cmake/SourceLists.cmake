# Source lists. Every folder of C++ sources names its files in a list, one a line, in order (case
# aside), and the build compiles what the lists name, never what happens to lie in a folder. So that
# a list cannot drift from its folder unnoticed, each one is checked at configuration against the
# .cpp files really there: a file there but listed nowhere, or listed but not there (a folder renamed
# or moved, say), stops the configuration with the file's name. Adding a file to a folder makes the
# next build configure again, and so check again.
#
#   wobbity_sources(<var> <folder> <file>... [ELSEWHERE <file>...])
#     Checks <folder> (relative to the folder of the calling file) and sets <var> to the full paths
#     of the files before ELSEWHERE. The files after ELSEWHERE lie in the folder too but are built by
#     another target (a program's main.cpp, the Android bridge).
#   wobbity_check_sources(<folder> <file>...)
#     The check alone, for a folder whose targets name their own files (one program per file).
include_guard(GLOBAL)

# Stops the configuration when the names are out of order or one is named twice.
function(_wobbity_sources_in_order what)
  set(previous "")
  foreach(name IN LISTS ARGN)
    string(TOLOWER "${name}" key)
    if(NOT previous STREQUAL "" AND NOT key STRGREATER previous)
      if(key STREQUAL previous)
        set(problem "names ${name} twice")
      else()
        set(problem "is out of order: ${name} comes after ${previous_name}")
      endif()
      message(FATAL_ERROR "${what} ${problem}; keep it sorted (case aside), one file a line.")
    endif()
    set(previous "${key}")
    set(previous_name "${name}")
  endforeach()
endfunction()

# Compares the .cpp files of the folder <dir> (<where> from the top) with the listed names.
function(_wobbity_check_folder dir where)
  set(names ${ARGN})
  list(REMOVE_DUPLICATES names)
  if(NOT names STREQUAL ARGN)
    message(FATAL_ERROR "The source list of ${where}/ names a file twice; each belongs to one list.")
  endif()
  file(RELATIVE_PATH list_file "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_FILE}")
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "${list_file} lists the sources of ${where}/, which is not there (renamed or moved?).")
  endif()
  file(GLOB present CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*.cpp")
  set(unlisted ${present})
  set(missing ${ARGN})
  if(ARGN)
    list(REMOVE_ITEM unlisted ${ARGN})
  endif()
  if(present)
    list(REMOVE_ITEM missing ${present})
  endif()
  if(unlisted OR missing)
    set(text "The source list of ${where}/ in ${list_file} does not match the folder:")
    foreach(name IN LISTS unlisted)
      string(APPEND text "\n  present but not listed: ${where}/${name}")
    endforeach()
    foreach(name IN LISTS missing)
      string(APPEND text "\n  listed but missing: ${where}/${name}")
    endforeach()
    string(APPEND text "\nList every .cpp of the folder (one a line, in order) and none that is gone.")
    message(FATAL_ERROR "${text}")
  endif()
endfunction()

# The folder's full path in <dir> and its name from the top of the tree in <where>.
macro(_wobbity_folder folder)
  if(IS_ABSOLUTE "${folder}")
    set(dir "${folder}")
  else()
    set(dir "${CMAKE_CURRENT_LIST_DIR}/${folder}")
  endif()
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  file(RELATIVE_PATH where "${CMAKE_SOURCE_DIR}" "${dir}")
  if(where STREQUAL "")
    set(where ".")
  endif()
endmacro()

function(wobbity_check_sources folder)
  _wobbity_folder("${folder}")
  _wobbity_sources_in_order("The source list of ${where}/" ${ARGN})
  _wobbity_check_folder("${dir}" "${where}" ${ARGN})
endfunction()

function(wobbity_sources var folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" ELSEWHERE)
  _wobbity_folder("${folder}")
  _wobbity_sources_in_order("The source list of ${where}/" ${arg_UNPARSED_ARGUMENTS})
  _wobbity_sources_in_order("The ELSEWHERE list of ${where}/" ${arg_ELSEWHERE})
  _wobbity_check_folder("${dir}" "${where}" ${arg_UNPARSED_ARGUMENTS} ${arg_ELSEWHERE})
  set(paths ${arg_UNPARSED_ARGUMENTS})
  list(TRANSFORM paths PREPEND "${dir}/")
  set(${var} ${paths} PARENT_SCOPE)
endfunction()
