# Utilities and the theme colour and font tables of the UI framework: the
# theme module (src/ui_extension_public) compiles into tn-ui-framework;
# Contents::Utils (src/contents/utils) into tn-ui-data, beside the
# preferences it keeps its settings in.
target_sources(tn-ui-framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/ui_extension_public/ui_extension_public.cpp)
target_include_directories(tn-ui-framework PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/src/ui_extension_public)
target_link_libraries(tn-ui-framework PRIVATE PkgConfig::GLIB_CORE)
# Contents::Utils keeps its settings in the preferences of tn-ui-data.
target_sources(tn-ui-data PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/contents/utils/Utils.cpp)
# Only SQLite's quoting formatter, no database: the library is loaded by
# its first call (tn_deferred, linked by data.cmake).

# The table files ship in the package's shared resources
# (<shared res>/tables/), staged beside the package's res/ stage.
set(TN_PKG_SHARED_RES_STAGE "${CMAKE_BINARY_DIR}/pkg-shared-res" CACHE INTERNAL "Staged shared package resources")
set(_tables_out "${TN_PKG_SHARED_RES_STAGE}/${TN_SYSTEM_PACKAGE}/tables")
set(_tables)
foreach(t TnChangeableColorInfo.xml TnChangeableFontInfo.xml)
  add_custom_command(OUTPUT "${_tables_out}/${t}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_tables_out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_LIST_DIR}/res/tables/${t}" "${_tables_out}/${t}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/res/tables/${t}"
    VERBATIM)
  list(APPEND _tables "${_tables_out}/${t}")
endforeach()
add_custom_target(tn_theme_tables ALL DEPENDS ${_tables})
install(FILES ${_tables} DESTINATION ${CMAKE_INSTALL_DATADIR}/tunelox/shared/res/tables)
tn_package_resources(${TN_SYSTEM_PACKAGE} "${TN_PKG_SHARED_RES_STAGE}/${TN_SYSTEM_PACKAGE}" SHARED
  INSTALLED ${CMAKE_INSTALL_DATADIR}/tunelox/shared/res)
set(UIF_THEME_TABLES_DIR "${_tables_out}")

if(TN_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/utils-tests.cmake)
endif()
