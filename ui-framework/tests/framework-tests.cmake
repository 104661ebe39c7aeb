# Tests of the UI framework.
set(UIF_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# Event bus and singletons: no window, no main loop.
tn_add_gtest(ui_event_bus_test SOURCES ${UIF_TEST_DIR}/test_event_bus.cpp LIBS tn-ui-framework)

# UI timers on the main loop, owners on a buffer canvas.
tn_add_gtest(ui_timer_test SOURCES ${UIF_TEST_DIR}/test_ui_timer.cpp LIBS tn-ui-framework)

