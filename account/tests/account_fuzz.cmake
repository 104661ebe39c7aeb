# The structure readers under libFuzzer (see cmake/TnFuzz.cmake).
tn_add_fuzzer(fuzz_account_structs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_account_structs.cpp
          ${CMAKE_SOURCE_DIR}/account/src/AccountSvcStructs.cpp
          ${CMAKE_SOURCE_DIR}/platform/rpc-port/rpc_port_parcel.cpp
          ${CMAKE_SOURCE_DIR}/platform/bundle/bundle.cpp
          ${CMAKE_SOURCE_DIR}/platform/host/host.cpp
          ${CMAKE_SOURCE_DIR}/platform/dlog/dlog.cpp
  INCLUDES ${TNHOST_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/account/include ${CMAKE_SOURCE_DIR}/account/src
  PKG_MODULES glib-2.0 msgpack
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-structs)
