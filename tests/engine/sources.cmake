# The engine's tests: built natively by tests/CMakeLists.txt and for WebAssembly by
# tests/web/wasm_tests.cmake, from this one list.
wobbity_sources(engine_test_sources .
  audio_test.cpp
  child_index_test.cpp
  core_test.cpp
  culling_test.cpp
  draw_reuse_test.cpp
  event_test.cpp
  files_test.cpp
  label_test.cpp
  log_test.cpp
  menu_test.cpp
  particles_test.cpp
  picture_test.cpp
  posted_tasks_test.cpp
  redraw_test.cpp
  settings_test.cpp
  web_test.cpp
  xml_test.cpp)
