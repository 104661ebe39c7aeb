# The lists: the paged list base's decisions and the list loader headless;
# the list models in a real program on the buffer engine against the real
# service and the demo backend.
tn_add_gtest(app_list_base_test SOURCES ${TN_APP_TEST_DIR}/test_list_base.cpp LIBS tunelox-app)
target_include_directories(app_list_base_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests)
# The test stands in for the thread starts and condition waits the
# libraries make.
set_target_properties(app_list_base_test PROPERTIES ENABLE_EXPORTS ON)

# A small program that shows the list models on the content naviframe as
# the home and list screens will, for the tests to drive from outside.
add_executable(tn-list-ui ${TN_APP_TEST_DIR}/list-ui/list_ui.cpp)
target_link_libraries(tn-list-ui PRIVATE tunelox-app)
tn_target_defaults(tn-list-ui)
tn_register_app(tn-list-ui tn.test.list-ui ui com.tunelox.w-tunelox TEST)

find_package(OpenSSL REQUIRED)
tn_add_gtest(app_lists_test
  SOURCES ${TN_APP_TEST_DIR}/test_lists.cpp
  LIBS tnhost tntest_ui tunelox-common OpenSSL::Crypto)
target_include_directories(app_lists_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_lists_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}")
add_dependencies(app_lists_test tn-list-ui w-tunelox.server hostctl
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_mo_w-tunelox_en)

# The list models inside the test process on the buffer engine, with the
# program's themes.
tn_add_gtest(app_list_models_test SOURCES ${TN_APP_TEST_DIR}/test_list_models.cpp LIBS tunelox-app tntest_ui)
target_include_directories(app_list_models_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests)
add_dependencies(app_list_models_test
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_mo_w-tunelox_en)
