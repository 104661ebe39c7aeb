# Sign-in variants, sign-out, account status and the default account
# against the stand-in agent.
tn_add_gtest(account_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_test_support.cpp LIBS norvale-account)
target_include_directories(account_session_test PRIVATE ${CMAKE_SOURCE_DIR}/account/src ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(account_session_test PRIVATE AGENT_PATH="$<TARGET_FILE:tn-account-agent>")
add_dependencies(account_session_test tn-account-agent)
