# Tests of navigation: the rotary manager, naviframe and views.
set(UIF_NAV_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The rotary manager in the test process on the buffer engine, events
# injected through the efl-extension stand-in.
tn_add_gtest(ui_rotary_test SOURCES ${UIF_NAV_TEST_DIR}/test_rotary.cpp LIBS tn-ui-framework)
