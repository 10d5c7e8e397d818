# The source-list check (cmake/SourceLists.cmake) on a small project: a folder whose .cpp files match
# its list configures and hands the full paths on; a file the list leaves out, a listed file that is
# gone, a list out of order or a folder that is gone each stop the configuration with a message
# naming it; and a file added after a good configuration stops the next build.
#
#   cmake -DWOBBITY_SOURCE_DIR=<top of the tree> -DWORK_DIR=<scratch folder> -P source_lists_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var WOBBITY_SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "source_lists_test: pass -D${var}=...")
  endif()
endforeach()

set(project "${WORK_DIR}/project")
set(failures 0)

# A fresh project whose CMakeLists.txt makes the given calls, over the folder parts/ (a.cpp, b.cpp,
# main.cpp, and what the check must not count: a header and a file in a subfolder).
function(make_project calls)
  file(REMOVE_RECURSE "${WORK_DIR}")
  foreach(file a.cpp b.cpp main.cpp a.h sub/deep.cpp)
    file(WRITE "${project}/parts/${file}" "")
  endforeach()
  file(WRITE "${project}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\nproject(lists LANGUAGES NONE)\n"
    "include(\"${WOBBITY_SOURCE_DIR}/cmake/SourceLists.cmake\")\n${calls}\n")
endfunction()

# Runs a command in the project; <out> gets its output with the line breaks and runs of spaces that
# CMake's message layout adds made single spaces.
function(run out code)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${project}" RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
  set(${code} "${result}" PARENT_SCOPE)
endfunction()

# Whether the run succeeded (<ok>: 1) or failed (0), and an output matching <pattern>.
function(expect name ok output code pattern)
  if("${code}" EQUAL 0)
    set(succeeded 1)
  else()
    set(succeeded 0)
  endif()
  if(NOT succeeded EQUAL ok OR NOT output MATCHES "${pattern}")
    message(SEND_ERROR "${name}: expected success ${ok} and output matching '${pattern}', "
      "got exit ${code} and:\n${output}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# Case, whether configuration succeeds, the calls, what the output must hold.
set(cases
  "matching list|1|wobbity_sources(parts_sources parts\n  a.cpp\n  b.cpp\n  ELSEWHERE main.cpp)\nwobbity_check_sources(parts a.cpp b.cpp main.cpp)\nlist(JOIN parts_sources , joined)\nmessage(STATUS \"sources: \${joined}\")|sources: [^ ,]*/project/parts/a\\.cpp,[^ ,]*/project/parts/b\\.cpp "
  "unlisted file|0|wobbity_sources(parts_sources parts a.cpp ELSEWHERE main.cpp)|does not match the folder: present but not listed: parts/b\\.cpp "
  "listed file missing|0|wobbity_sources(parts_sources parts a.cpp b.cpp c.cpp ELSEWHERE main.cpp)|does not match the folder: listed but missing: parts/c\\.cpp "
  "unlisted and missing, with the check alone|0|wobbity_check_sources(parts a.cpp c.cpp main.cpp)|present but not listed: parts/b\\.cpp listed but missing: parts/c\\.cpp "
  "list out of order|0|wobbity_sources(parts_sources parts b.cpp a.cpp ELSEWHERE main.cpp)|parts/ is out of order: a\\.cpp comes after b\\.cpp"
  "file in two lists|0|wobbity_sources(parts_sources parts a.cpp b.cpp main.cpp ELSEWHERE main.cpp)|parts/ names a file twice"
  "folder gone|0|wobbity_check_sources(gone a.cpp)|CMakeLists\\.txt lists the sources of gone/, which is not there")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 ok)
  list(GET fields 2 calls)
  list(GET fields 3 pattern)
  make_project("${calls}")
  run(output code "${CMAKE_COMMAND}" -S . -B build -G Ninja)
  expect("${name}" ${ok} "${output}" "${code}" "${pattern}")
endforeach()

# A file added to a listed folder after configuring: the next build configures again and stops.
make_project("wobbity_sources(parts_sources parts a.cpp b.cpp ELSEWHERE main.cpp)\nadd_custom_target(all_parts ALL)")
run(output code "${CMAKE_COMMAND}" -S . -B build -G Ninja)
expect("configured before the file is added" 1 "${output}" "${code}" "Generating done")
file(WRITE "${project}/parts/c.cpp" "")
run(output code "${CMAKE_COMMAND}" --build build)
expect("build after the file is added" 0 "${output}" "${code}" "present but not listed: parts/c\\.cpp ")

if(failures)
  message(FATAL_ERROR "source_lists_test: ${failures} case(s) failed")
endif()
message(STATUS "source_lists_test: every case passed")
