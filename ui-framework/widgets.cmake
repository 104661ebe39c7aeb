# The framework's common widgets and pop-ups (src/contents/widgets): they
# use Contents::Utils and the rotary manager, so they live in tn-ui-data
# with the utilities; every program that links tn-ui-data has them.
target_sources(tn-ui-data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/Label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/Button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/NoContentWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/SelectAllItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/Entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets/ConfirmPopup.cpp)
target_include_directories(tn-ui-data PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/widgets)

# The confirm pop-up's dismiss and accept icons are images of the main
# program's "edje/tunelox.edj" (app/res/edje/tunelox/core.edc).

if(TN_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/widgets-tests.cmake)
endif()
