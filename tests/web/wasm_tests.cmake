# The engine and game tests that need no display, compiled to WebAssembly (run under Node by the
# native tree's web tests). They read the same data and resources folders through Node's own file
# system, so the two builds run the very same tests on the very same files.
set(wasm_test_options
  -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=128MB -sTOTAL_STACK=8MB)

# The sources are the native tree's: the list in tests/<folder>/sources.cmake.
function(wobbity_wasm_test name folder)
  include(${CMAKE_SOURCE_DIR}/tests/${folder}/sources.cmake)
  add_executable(${name} ${${folder}_test_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WOBBITY_RESOURCES_DIR="${WOBBITY_RESOURCES_DIR}"
    WOBBITY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    WOBBITY_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/${folder}/data"
    WOBBITY_PRIVACY_POLICY_URL="${WOBBITY_PRIVACY_POLICY_URL}")
  target_link_options(${name} PRIVATE ${wasm_test_options})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/wasm_tests")
  if(TARGET wobbity_resources)
    add_dependencies(${name} wobbity_resources)
  endif()
endfunction()

wobbity_wasm_test(engine_tests engine engine_headless)
target_include_directories(engine_tests PRIVATE ${CMAKE_SOURCE_DIR}/engine/src)  # as in the native tree
wobbity_wasm_test(game_tests game wobbity_game engine_headless)
add_custom_target(web_node_tests DEPENDS engine_tests game_tests)
