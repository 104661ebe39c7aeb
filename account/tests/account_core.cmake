# The handle, the connection, the AccountSvc proxy, request delivery, the
# effortless-login requests and the database reads: this test process is
# the client app, the stand-in agent a process of its own.

# The host root with the agent installed and the stand-in agent on demand
# (account_test_support.h), for every account test program.
add_library(tn_account_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/account_test_support.cpp)
target_include_directories(tn_account_test_support PUBLIC ${CMAKE_SOURCE_DIR}/account/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tn_account_test_support PUBLIC AGENT_PATH="$<TARGET_FILE:tn-account-agent>")
target_link_libraries(tn_account_test_support PUBLIC norvale-account tntest_support)
add_dependencies(tn_account_test_support tn-account-agent)
tn_target_defaults(tn_account_test_support)

tn_add_gtest(account_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_core.cpp
  LIBS tn_account_test_support)
