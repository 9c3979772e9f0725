# Test driver: configures and builds the Windows host with mingw-w64.
# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DTAVREL_VERSION=... -DTAVREL_BUILD_NUMBER=... -P build.cmake
set(launcher)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake/host-windows -B ${BINARY_DIR} -G Ninja
    --toolchain ${SOURCE_DIR}/cmake/host-windows/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release -DTAVREL_VERSION=${TAVREL_VERSION}
    -DTAVREL_BUILD_NUMBER=${TAVREL_BUILD_NUMBER} ${launcher}
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the Windows host failed (is g++-mingw-w64-x86-64 installed?)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the Windows host failed")
endif()
