# Voice and text search: the speech pieces headless on the host's
# scripted recogniser; the voice search and text-entry screens in the real
# main program with the real service and the demo backend.
tn_add_gtest(app_stt_test SOURCES ${TN_APP_TEST_DIR}/test_stt.cpp LIBS tunelox-app)
find_package(OpenSSL REQUIRED)
tn_add_gtest(app_voice_search_test
  SOURCES ${TN_APP_TEST_DIR}/test_voice_search.cpp
  LIBS tnhost tntest_ui tunelox-common OpenSSL::Crypto)
target_include_directories(app_voice_search_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_voice_search_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}"
  TN_SERVER_RES_DIR="${TN_SERVER_RES_DIR}")
add_dependencies(app_voice_search_test w-tunelox w-tunelox.server hostctl
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_mo_w-tunelox_en)
