#!/bin/sh
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (unit, process, fuzz).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
cd build-test
ctest -j "$jobs" --output-on-failure --timeout 300
