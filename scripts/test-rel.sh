#!/bin/sh
# Builds in the product's build type (RelWithDebInfo, no sanitizers) and runs
# the user-interface programs' tests there (main program, framework, volume,
# pop-up and widget programs, the UI host, program launches and the run
# command's session), where the timing faults that an unoptimised build hides
# show. The rest of the suite runs in the sanitizer build only: here too it
# would more than double this run's test time on CI's two cores (it passes here:
# ctest with no -R).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-test-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_SANITIZE=OFF -DTN_EFFORTLESS_LOGIN=ON -DTN_EASY_CONTROL=ON \
	-DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-test-rel -j "$jobs"
(cd build-test-rel &&
	ctest -j "$jobs" -R '^(app_|ui_|volume_|popup_|widget_|platform_ui_|platform_app_|demo_)' --output-on-failure \
		--timeout 300 -O ctest.log) ||
	{ ./scripts/ctest-failures.py build-test-rel; exit 1; }
