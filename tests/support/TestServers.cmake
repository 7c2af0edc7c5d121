# The test servers' settings, for the tests and the benchmarks (which build without the tests).
if(NOT TARGET test_servers)
  add_library(test_servers STATIC ${SUP_SOURCE_DIR}/tests/support/TestServers.h
    ${SUP_SOURCE_DIR}/tests/support/TestServers.cpp)
  target_include_directories(test_servers PUBLIC ${SUP_SOURCE_DIR}/tests/support)
  target_link_libraries(test_servers PUBLIC framework)
endif()
