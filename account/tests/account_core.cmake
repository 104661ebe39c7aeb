# The handle, the connection, the AccountSvc proxy, request delivery, the
# effortless-login requests and the database reads: this test process is
# the client app, the stand-in agent a process of its own.
tn_add_gtest(account_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_test_support.cpp LIBS norvale-account)
target_include_directories(account_core_test PRIVATE ${CMAKE_SOURCE_DIR}/account/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(account_core_test PRIVATE AGENT_PATH="$<TARGET_FILE:tn-account-agent>")
add_dependencies(account_core_test tn-account-agent)
