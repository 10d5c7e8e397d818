# Warnings and sanitizers shared by every target of ours (never by the dependencies).
add_library(wobbity_options INTERFACE)
target_compile_options(wobbity_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmisleading-indentation
  # GCC's own; clang (the web build's compiler) does not know them.
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op -Wuseless-cast>)
if(WOBBITY_WERROR)
  target_compile_options(wobbity_options INTERFACE -Werror)
endif()
if(WOBBITY_SANITIZE)
  target_compile_options(wobbity_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(wobbity_options INTERFACE -fsanitize=address,undefined)
endif()
# No path of the build machine in what we build: the build folder stays out of the debug information
# (DWARF's compilation folder), and __FILE__ in our checks names a source from the top of the tree
# ("engine/src/node.cpp"). The debugger still finds the sources by their full names.
target_compile_options(wobbity_options INTERFACE "-fdebug-prefix-map=${CMAKE_BINARY_DIR}=."
  "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
# A failed ENGINE_ASSERT aborts the test build; the release build logs it and carries on.
if(WOBBITY_FATAL_ASSERTS)
  target_compile_definitions(wobbity_options INTERFACE WOBBITY_FATAL_ASSERTS=1)
endif()
