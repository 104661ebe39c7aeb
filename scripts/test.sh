#!/bin/sh
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (unit, process, fuzz).
# The product is standalone-only; a second build with that switch off runs
# the tests of the companion stack (labelled "companion"). A third build, in
# the product's build type, runs the user-interface tests again
# (scripts/test-rel.sh).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# The test build turns effortless login and easy control on (off in the product).
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON -DTN_EFFORTLESS_LOGIN=ON -DTN_EASY_CONTROL=ON >/dev/null
cmake --build build-test -j "$jobs"

cmake -S . -B build-test-companion -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON \
	-DTN_ONLY_STANDALONE=OFF -DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-test-companion -j "$jobs"
(cd build-test-companion && ctest -j "$jobs" -L companion --no-tests=ignore --output-on-failure --timeout 300) ||
	{ ./scripts/ctest-failures.py build-test-companion; exit 1; }

(cd build-test && ctest -j "$jobs" --output-on-failure --timeout 300) ||
	{ ./scripts/ctest-failures.py build-test; exit 1; }

./scripts/test-rel.sh
