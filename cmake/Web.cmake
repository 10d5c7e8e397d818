# The web build's libraries: compiled by scripts/web from Debian's source packages into
# build/web-deps/prefix (passed as CMAKE_PREFIX_PATH), found here under the names the native build
# uses, so the rest of the tree does not tell the two apart.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_PREFIX_PATH};${CMAKE_FIND_ROOT_PATH}")

find_package(box2d 2.4 CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(Freetype CONFIG QUIET)
if(NOT TARGET Freetype::Freetype)
  find_package(freetype CONFIG REQUIRED)
  add_library(Freetype::Freetype INTERFACE IMPORTED)
  target_link_libraries(Freetype::Freetype INTERFACE freetype)
endif()
# SDL2_image decodes PNG and JPEG with its built-in decoders, yet its config asks for both libraries.
foreach(decoder PNG::PNG JPEG::JPEG)
  if(NOT TARGET ${decoder})
    add_library(${decoder} INTERFACE IMPORTED)
  endif()
endforeach()
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(expat CONFIG REQUIRED)

# Static builds name their targets "-static"; the tree links the plain names.
foreach(pair SDL2::SDL2=SDL2::SDL2-static SDL2_image::SDL2_image=SDL2_image::SDL2_image-static
        SDL2_mixer::SDL2_mixer=SDL2_mixer::SDL2_mixer-static SDL2_ttf::SDL2_ttf=SDL2_ttf::SDL2_ttf-static
        EXPAT::EXPAT=expat::expat)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 built)
  if(NOT TARGET ${plain})
    add_library(${plain} INTERFACE IMPORTED)
    target_link_libraries(${plain} INTERFACE ${built})
  endif()
endforeach()

# Our code catches what a delegate throws (the XML reader), so catching stays on.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

if(WOBBITY_BUILD_TESTS)
  # Debian's googletest sources, compiled for WebAssembly with the rest.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
endif()
