#!/bin/sh
# Builds in the product's build type (RelWithDebInfo, no sanitizers) and runs
# the user-interface and process tests and the run command's session there,
# where faults that an unoptimised build hides show.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-test-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_SANITIZE=OFF -DTN_EFFORTLESS_LOGIN=ON -DTN_EASY_CONTROL=ON \
	-DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-test-rel -j "$jobs"
cd build-test-rel
ctest -j "$jobs" -R '^(ui_|app_|platform_ui_|demo_session)' --output-on-failure --timeout 300
