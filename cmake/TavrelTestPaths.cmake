# tavrel_test_paths: where tests and benchmarks find the checkout and the
# programs they start, written into one generated source (support/test_paths.h)
# so that no compile line carries the checkout's path.
if(NOT TARGET tavrel_test_paths)
  set(_paths_source ${CMAKE_BINARY_DIR}/generated/test_paths.cpp)
  set(SOURCE_DIR ${CMAKE_SOURCE_DIR})
  string(CONFIGURE [[
#include "support/test_paths.h"

namespace testing_support {

QString sourceDir() { return QStringLiteral("@SOURCE_DIR@"); }
QString devserverPath() { return QStringLiteral("$<TARGET_FILE:tavrel-devserver>"); }
QString devserverFixture() { return QStringLiteral("@SOURCE_DIR@/tools/devserver/fixtures/demo.json"); }
QString hostProgram() { return QStringLiteral("$<TARGET_FILE:korvane_tavrel>"); }

}  // namespace testing_support
]] _paths_content @ONLY)
  file(GENERATE OUTPUT ${_paths_source} CONTENT "${_paths_content}")
  add_library(tavrel_test_paths STATIC ${_paths_source})
  target_include_directories(tavrel_test_paths PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tavrel_test_paths PUBLIC Qt6::Core)
endif()
