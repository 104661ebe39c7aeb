# The main program's cores: system core, date formatting, offline state;
# and the check of the placeholder file.
add_test(NAME app_placeholder_check
  COMMAND ${CMAKE_COMMAND} -DAPP_SRC=${CMAKE_SOURCE_DIR}/app/src -P ${TN_APP_TEST_DIR}/scripts/check-placeholder.cmake)

# Date and time formatting over ICU, headless.
tn_add_gtest(app_icu_data_model_test SOURCES ${TN_APP_TEST_DIR}/test_icu_data_model.cpp LIBS tunelox-app)
target_include_directories(app_icu_data_model_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests)

# The system core against the host's device state, headless.
tn_add_gtest(app_system_core_test SOURCES ${TN_APP_TEST_DIR}/test_system_core.cpp LIBS tunelox-app)
target_include_directories(app_system_core_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests)
