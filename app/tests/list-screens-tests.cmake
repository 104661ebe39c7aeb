# The list screens: the model choice and the routing of tapped entries as
# headless tables; the home, library, list and server-view screens in the
# real main program on the buffer engine against the real service and the
# demo backend.
tn_add_gtest(app_list_routing_test SOURCES ${TN_APP_TEST_DIR}/test_list_routing.cpp LIBS tunelox-app)
find_package(OpenSSL REQUIRED)
tn_add_gtest(app_list_screens_test
  SOURCES ${TN_APP_TEST_DIR}/test_list_screens.cpp
  LIBS tnhost tntest_ui tunelox-common OpenSSL::Crypto)
target_include_directories(app_list_screens_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_list_screens_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}"
  TN_SERVER_RES_DIR="${TN_SERVER_RES_DIR}")
add_dependencies(app_list_screens_test w-tunelox tn-main-wrapped w-tunelox.server hostctl
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables)
