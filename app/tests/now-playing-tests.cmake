# The now-playing panel: w-tunelox on the buffer engine with the real
# service against the demo backend, driven with taps, flicks, the bezel and
# the back key; checked through its screen and the engine's record.
find_package(OpenSSL REQUIRED)
tn_add_gtest(app_now_playing_test
  SOURCES ${TN_APP_TEST_DIR}/test_now_playing.cpp
  LIBS tnhost tntest_ui tunelox-common OpenSSL::Crypto)
target_include_directories(app_now_playing_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_now_playing_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}")
add_dependencies(app_now_playing_test w-tunelox w-tunelox.volume w-tunelox.widget w-tunelox.server tn-app-peer hostctl
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_app_shared_images)
