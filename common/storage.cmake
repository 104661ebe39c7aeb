# Cache layout (src/tn-library-path-helper), offline maps and the login blob
# (src/tqc-prefetch-json), the sound manager (src/tunelox-sound-manager,
# src/tqc-sound) and the notifications (src/tqc-notification).
list(APPEND TQC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/tn-library-path-helper/tn-library-path-helper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-prefetch-json/tqc-prefetch-json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-prefetch-json/tqc-login-blob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tunelox-sound-manager/tunelox-sound-manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-sound/tqc-sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-notification/tqc-notification.cpp)
list(APPEND TQC_PRIVATE_LIBS PkgConfig::GLIB_CORE tn_deferred)
