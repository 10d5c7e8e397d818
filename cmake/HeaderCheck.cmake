# Every header compiles on its own: one translation unit per header, each
# including just that header, so a header that leans on what its includers
# happened to include before it breaks the (test) build. Unlike the sources
# (cmake/SourceLists.cmake), headers are gathered from their folders: no target
# compiles a header by name, so a list would only repeat the folders, and a
# header left out of one would escape this check. A folder that is gone, or has
# no header left, stops the configuration rather than dropping out unseen.
set(_wobbity_header_dirs engine/include engine/src engine/backends engine/jni/include Classes desktop tools android)
set(_wobbity_header_units)
foreach(dir ${_wobbity_header_dirs})
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  if(NOT _headers)
    message(FATAL_ERROR "cmake/HeaderCheck.cmake checks the headers under ${dir}/, which holds none "
      "(renamed or moved?); update its list of folders.")
  endif()
  foreach(header ${_headers})
    file(RELATIVE_PATH _name ${CMAKE_SOURCE_DIR} ${header})
    set(_unit ${CMAKE_BINARY_DIR}/header_check/${_name}.cpp)
    # Written only when it changes, so a configure run rebuilds nothing.
    file(CONFIGURE OUTPUT ${_unit} CONTENT "#include \"${header}\"\n")
    list(APPEND _wobbity_header_units ${_unit})
  endforeach()
endforeach()

add_library(header_check OBJECT ${_wobbity_header_units})
# Each header sees the include folders of the code that uses it, and nothing it includes by itself.
target_include_directories(header_check PRIVATE
  ${CMAKE_SOURCE_DIR}/engine/src ${CMAKE_SOURCE_DIR}/android
  ${CMAKE_SOURCE_DIR}/engine/backends/sdl ${CMAKE_SOURCE_DIR}/engine/backends/headless)
target_link_libraries(header_check PRIVATE wobbity_desktop level_check_core engine_headless SDL2::SDL2)
if(TARGET wobbity_jni_bridge)
  target_link_libraries(header_check PRIVATE wobbity_jni_bridge)
endif()
