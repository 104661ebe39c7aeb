# Sign-in variants, sign-out, account status and the default account
# against the stand-in agent.
tn_add_gtest(account_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_session.cpp
  LIBS tn_account_test_support)
