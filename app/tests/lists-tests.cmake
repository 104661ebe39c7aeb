# The lists: the paged list base's decisions and the list loader headless;
# the list models in a real program on the buffer engine against the real
# service and the demo backend.
tn_add_gtest(app_list_base_test SOURCES ${TN_APP_TEST_DIR}/test_list_base.cpp LIBS tunelox-app)
target_include_directories(app_list_base_test PRIVATE ${CMAKE_SOURCE_DIR}/ui-framework/tests)
