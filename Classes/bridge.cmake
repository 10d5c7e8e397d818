# The Android bridge: the platform services over JNI, both ways. Its objects go
# only into the Android library (android/CMakeLists.txt), never into the
# desktop program. On the desktop it needs a JDK for jni.h and the JVM: a
# build with tests stops without one; any other build leaves the Android
# library out with a warning.

set(WOBBITY_HOST_ACTIVITY_CLASS "org/wobbity/game/AppActivity" CACHE STRING
  "The host activity class in JNI slash form, whose static methods the game calls")
set(WOBBITY_JAVA_HOME "/usr/lib/jvm/default-java" CACHE PATH
  "The JDK whose jni.h, javac and JVM the bridge and its tests use")

# The class path becomes a C string and part of symbol names: letters, digits,
# underscores and slashes only.
if(NOT WOBBITY_HOST_ACTIVITY_CLASS MATCHES "^[A-Za-z_][A-Za-z0-9_]*(/[A-Za-z_][A-Za-z0-9_]*)*$")
  message(FATAL_ERROR "WOBBITY_HOST_ACTIVITY_CLASS must be a class path like org/wobbity/game/AppActivity, "
    "not '${WOBBITY_HOST_ACTIVITY_CLASS}'")
endif()
# JNI name mangling of a class path: '_' becomes '_1', then '/' becomes '_'.
string(REPLACE "_" "_1" _wobbity_mangled "${WOBBITY_HOST_ACTIVITY_CLASS}")
string(REPLACE "/" "_" _wobbity_mangled "${_wobbity_mangled}")
set(WOBBITY_HOST_JNI_PREFIX "Java_${_wobbity_mangled}_" CACHE INTERNAL "Prefix of the exported native answer symbols")

if(NOT ANDROID)
  if(NOT DEFINED JAVA_HOME AND IS_DIRECTORY "${WOBBITY_JAVA_HOME}")
    set(JAVA_HOME "${WOBBITY_JAVA_HOME}")
  endif()
  # jni.h and libjvm only. FindJNI's default components are AWT and JVM, and a
  # headless JDK (what scripts/setup installs) has no AWT library, so asking
  # for the defaults reports no JDK at all.
  find_package(JNI COMPONENTS JVM)
  if(NOT JNI_FOUND)
    if(WOBBITY_BUILD_TESTS)
      message(FATAL_ERROR "No JDK found (jni.h and libjvm.so; WOBBITY_JAVA_HOME is '${WOBBITY_JAVA_HOME}'): "
        "the Android bridge and its JVM tests need one. Run scripts/setup (it installs default-jdk-headless) "
        "or set WOBBITY_JAVA_HOME to a JDK.")
    endif()
    message(WARNING "No JDK found (jni.h and libjvm.so): the Android library is not built")
    return()
  endif()
endif()

if(NOT TARGET engine_jni)
  add_subdirectory(${CMAKE_SOURCE_DIR}/engine/jni ${CMAKE_BINARY_DIR}/engine/jni)
endif()

# Its files are listed in CMakeLists.txt beside this one, with the game's.
list(TRANSFORM bridge_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
add_library(wobbity_jni_bridge OBJECT ${bridge_sources})
set_target_properties(wobbity_jni_bridge PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(wobbity_jni_bridge PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  $<TARGET_PROPERTY:engine,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(wobbity_jni_bridge PRIVATE
  WOBBITY_HOST_ACTIVITY_CLASS="${WOBBITY_HOST_ACTIVITY_CLASS}"
  WOBBITY_HOST_JNI_PREFIX=${WOBBITY_HOST_JNI_PREFIX})
target_link_libraries(wobbity_jni_bridge PUBLIC engine_jni wobbity_options)
