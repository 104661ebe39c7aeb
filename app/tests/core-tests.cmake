# The main program's cores: system core, date formatting, offline state;
# and the check of the placeholder file.
add_test(NAME app_placeholder_check
  COMMAND ${CMAKE_COMMAND} -DAPP_SRC=${CMAKE_SOURCE_DIR}/app/src -P ${TN_APP_TEST_DIR}/scripts/check-placeholder.cmake)
