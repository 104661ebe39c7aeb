# Tests of the connection, requests, events, published state, utilities
# and switches. The service is the tn-fake-server peer, a real process;
# hostctl writes preferences from another process.
tn_add_gtest(common_client_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_client_requests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_client_events.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_client_state.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_common_utils.cpp
  LIBS tunelox-common PkgConfig::GLIB PkgConfig::JSONGLIB)
target_compile_definitions(common_client_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(common_client_test tn-fake-server hostctl)
if(TN_ONLY_STANDALONE)
  target_compile_definitions(common_client_test PRIVATE TN_TEST_ONLY_STANDALONE=1)
else()
  target_compile_definitions(common_client_test PRIVATE TN_TEST_ONLY_STANDALONE=0)
endif()
target_compile_definitions(common_client_test PRIVATE TN_TEST_EFFORTLESS_LOGIN=$<BOOL:${TN_EFFORTLESS_LOGIN}>
  TN_TEST_EASY_CONTROL=$<BOOL:${TN_EASY_CONTROL}>)
