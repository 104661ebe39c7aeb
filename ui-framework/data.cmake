# tn-ui-data: the framework's headless data layer. Preferences
# (src/contents/utils), list items, the list cache and the playback state
# the play cores share (src/contents/data) and the list page reader
# (src/contents/parser), over the host platform and the common client
# library.
set(TN_UI_DATA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/utils/PreferenceHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/data/ItemInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/data/ListItemInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/data/ItemCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/data/PlaybackState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/parser/JsonParser.cpp)

add_library(tn-ui-data STATIC ${TN_UI_DATA_SOURCES})
target_include_directories(tn-ui-data PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/data
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/parser
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/utils)
# json-glib, GIO and SQLite through the deferred forwarders: the screen
# programs start without mapping them (the first list page, bus call or SQL
# quoting loads them).
target_link_libraries(tn-ui-data PUBLIC tn-ui-framework tunelox-common tnhost PkgConfig::GLIB_CORE tn_deferred)
tn_target_defaults(tn-ui-data)

if(TN_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/data-tests.cmake)
endif()
