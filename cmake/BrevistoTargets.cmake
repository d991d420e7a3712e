# Helpers shared by every layer's CMakeLists.

# bv_configure_target(<target>): unity build and the common precompiled header.
function(bv_configure_target target)
  if(BV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()
  target_precompile_headers(${target} PRIVATE
    <cstdint> <cstring> <cstdio> <cstdlib> <string> <vector> <map> <memory> <functional>
    <algorithm> <mutex> <atomic>
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QObject> <QtCore/QVariant>)
endfunction()

# bv_add_test_binary(<name> SOURCES ... LIBS ...): one GoogleTest binary per subsystem.
function(bv_add_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  # Fixtures in anonymous namespaces meet in one unity source.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  bv_configure_target(${name})
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BV_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
