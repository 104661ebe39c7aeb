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

# The offline-state mirror with the service stand-in on the message port,
# preferences written by hostctl and the host's display state.
# The client tests' record reader calls json-glib itself.
tn_add_gtest(app_prefetch_core_test SOURCES ${TN_APP_TEST_DIR}/test_prefetch_core.cpp LIBS tunelox-app
  PkgConfig::JSONGLIB)
target_include_directories(app_prefetch_core_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests
  ${CMAKE_SOURCE_DIR}/common/tests)
target_compile_definitions(app_prefetch_core_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(app_prefetch_core_test hostctl tn-fake-server)
