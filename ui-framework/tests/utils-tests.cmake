# Tests of the theme tables and the utilities, in-process on the buffer
# engine.
tn_add_gtest(ui_theme_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_theme_tables.cpp
  LIBS tn-ui-framework)
target_compile_definitions(ui_theme_tables_test PRIVATE UIF_THEME_TABLES_DIR="${UIF_THEME_TABLES_DIR}")
add_dependencies(ui_theme_tables_test tn_theme_tables)

# The device daemon is faked on a private bus (server/tests' bus support,
# which calls GIO itself).
tn_add_gtest(ui_utils_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_utils.cpp
  LIBS tn-ui-data PkgConfig::GLIB)
target_include_directories(ui_utils_test PRIVATE ${CMAKE_SOURCE_DIR}/server/tests)

# resumeApp against a real program paused and resumed through the host.
tn_add_gtest(ui_resume_app_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_resume_app.cpp
  LIBS tn-ui-data tntest_ui)
add_dependencies(ui_resume_app_test tn-uif-demo tn_edje_app-assist-efl)
