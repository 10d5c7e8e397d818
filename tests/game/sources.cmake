# The game's tests: built natively by CMakeLists.txt beside this file and for WebAssembly by
# tests/web/wasm_tests.cmake, from this one list. GameFixture.cpp serves the reliability tests too.
wobbity_sources(game_test_sources .
  AdsPrioritywrapperTest.cpp
  DrawReuseTest.cpp
  FrameBudgetTest.cpp
  GameFixture.cpp
  GameplayTest.cpp
  IdleScreensTest.cpp
  KeyboardTest.cpp
  LaunchTest.cpp
  LevelSelectionTest.cpp
  MenuTest.cpp
  ObstacleEffectsTest.cpp
  ObstacleManagerTest.cpp
  ObstacleTest.cpp
  PlayRulesTest.cpp
  ReplayTest.cpp)
