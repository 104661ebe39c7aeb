#!/bin/sh
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (unit, process, fuzz).
# The product is standalone-only; a second build with that switch off runs
# the tests of the companion stack (labelled "companion"). A small build
# with ThreadSanitizer runs the host layer's concurrency tests. A last
# build, in the product's build type, runs the user-interface tests again
# (scripts/test-rel.sh).
# Every stage runs, whichever failed before it (a failed build is its
# stage's failure); each stage's result is summed up at the end, and the
# exit code is 1 when any failed.
set -eu
usage() {
	cat <<-EOF
	usage: $0 [--help]
	Installs what is needed, then builds and tests in four stages: the
	companion stack (build-test-companion), the sanitizer suite (build-test),
	the host layer's concurrency tests under ThreadSanitizer
	(build-test-tsan) and the user-interface tests in the product's build
	type (scripts/test-rel.sh, build-test-rel). Every stage runs; the exit
	code is 1 when any failed.
	EOF
}
. "$(dirname "$0")/usage.sh"
only_help "$@"
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

companion() {
	cmake -S . -B build-test-companion -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON \
		-DTN_ONLY_STANDALONE=OFF -DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
	cmake --build build-test-companion -j "$jobs"
	(cd build-test-companion &&
		ctest -j "$jobs" -L companion --no-tests=ignore --output-on-failure --timeout 300 -O ctest.log) ||
		{ ./scripts/ctest-failures.py build-test-companion; exit 1; }
}

# The test build turns effortless login and easy control on (off in the product).
sanitizer_suite() {
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON -DTN_EFFORTLESS_LOGIN=ON \
		-DTN_EASY_CONTROL=ON >/dev/null
	cmake --build build-test -j "$jobs"
	(cd build-test && ctest -j "$jobs" --output-on-failure --timeout 300 -O ctest.log) ||
		{ ./scripts/ctest-failures.py build-test; exit 1; }
}

# ThreadSanitizer does not mix with AddressSanitizer: a tree of its own,
# optimised as ThreadSanitizer wants, that builds only the message-port
# test program and runs its cases of threads sending on kept connections
# while the main loop writes for them.
thread_sanitizer() {
	cmake -S . -B build-test-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_SANITIZE_THREAD=ON \
		-DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
	cmake --build build-test-tsan -j "$jobs" --target platform_message_port_test
	(cd build-test-tsan && ctest -j "$jobs" -R '^platform_message_port_test\.MessagePortThreads\.' \
		--output-on-failure --timeout 300 -O ctest.log) ||
		{ ./scripts/ctest-failures.py build-test-tsan; exit 1; }
}

product_build_type() {
	./scripts/test-rel.sh
}

# stage NAME BUILD_DIR FUNCTION: runs FUNCTION in a shell of its own that
# stops at its first failure, and notes its result and the summary line
# of its ctest run (BUILD_DIR/ctest.log).
results=""
failed=0
stage() {
	echo "== $1 ($2)"
	rm -f "$2/ctest.log"
	set +e
	(set -e; "$3")
	status=$?
	set -e
	summary=$(grep -a -E '^[0-9]+% tests passed|^No tests were found' "$2/ctest.log" 2>/dev/null | tail -n 1 || true)
	if [ "$status" = 0 ]; then
		result="passed${summary:+: $summary}"
	else
		failed=1
		result="FAILED: ${summary:-it stopped before its tests ran (configure or build, see above)}"
	fi
	results="$results$1 ($2): $result
"
}
stage companion build-test-companion companion
stage "sanitizer suite" build-test sanitizer_suite
stage "thread sanitizer" build-test-tsan thread_sanitizer
stage "product build type" build-test-rel product_build_type

echo "== summary"
printf '%s' "$results"
exit "$failed"
