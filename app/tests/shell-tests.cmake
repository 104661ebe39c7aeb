# The main program's shell: w-tunelox run as a real program on the buffer
# engine, driven with launch requests, hostctl and the service's events, and
# checked through its screen (dump, screenshots). One fixture puts the fake
# service in the service's place to set each service state; the other runs
# the real service against the demo backend.
find_package(OpenSSL REQUIRED)
tn_add_gtest(app_shell_test
  SOURCES ${TN_APP_TEST_DIR}/test_shell.cpp
  LIBS tnhost tntest_ui tunelox-common OpenSSL::Crypto)
target_include_directories(app_shell_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_shell_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}")
add_dependencies(app_shell_test w-tunelox w-tunelox.server tn-fake-server hostctl
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables)

# The main program with two of its toolkit calls wrapped for the tests: an
# account of the naviframe item lists its own code takes and frees, logged
# at its exit, and layouts it is made to fail to load.
add_executable(tn-main-wrapped ${CMAKE_SOURCE_DIR}/app/src/app/main.cpp
  ${TN_APP_TEST_DIR}/main-wrapped/naviframe_lists.cpp ${TN_APP_TEST_DIR}/main-wrapped/refused_layouts.cpp)
target_link_libraries(tn-main-wrapped PRIVATE tunelox-app ${CMAKE_DL_LIBS})
tn_target_defaults(tn-main-wrapped)
tn_register_app(tn-main-wrapped tn.test.main-wrapped ui com.tunelox.w-tunelox TEST)
add_dependencies(app_shell_test tn-main-wrapped)
