#!/bin/sh
# The run, test and demo commands' options, and the test command's stages,
# on copies of the commands whose tools are stand-ins: install-deps.sh does
# nothing, and cmake and ctest on PATH note each call and fail as a case
# asks. Nothing is built, tested or run.
set -u
src="$(cd "$(dirname "$0")/../.." && pwd)"
tmp=$(mktemp -d /tmp/tn-commands.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
	echo "FAILED: $*"
	failed=1
}

tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tmp/bin"
cp "$src"/scripts/*.sh "$src/scripts/ctest-failures.py" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
export CALLS="$tmp/calls" TN_HOST_ROOT="$tmp/root"
# cmake: -S . -B DIR makes DIR; --build DIR fails when DIR is one of
# $FAIL_BUILD.
cat >"$tmp/bin/cmake" <<'EOF'
#!/bin/sh
echo "cmake $*" >>"$CALLS"
[ "$1" = -S ] && mkdir -p "$4"
if [ "$1" = --build ]; then
	case " $FAIL_BUILD " in *" $2 "*) echo "the build of $2 failed"; exit 1 ;; esac
fi
exit 0
EOF
# ctest, in a build tree: its summary line into the -O log and on stdout;
# 1 of 10 tests fails when the tree is one of $FAIL_TESTS.
cat >"$tmp/bin/ctest" <<'EOF'
#!/bin/sh
dir=$(basename "$PWD")
echo "ctest in $dir" >>"$CALLS"
log=/dev/null
while [ $# -gt 0 ]; do
	[ "$1" = -O ] && log=$2
	shift
done
case " $FAIL_TESTS " in
*" $dir "*) echo "90% tests passed, 1 tests failed out of 10" | tee "$log"; exit 8 ;;
esac
echo "100% tests passed, 0 tests failed out of 10" | tee "$log"
EOF
chmod +x "$tmp/bin/cmake" "$tmp/bin/ctest"
export PATH="$tmp/bin:$PATH" FAIL_BUILD="" FAIL_TESTS=""

# Usage: --help prints it on stdout and exits 0; a bad option or a missing
# argument prints it on stderr and exits 2. Neither builds nor runs.
while IFS='|' read -r cmd args code said; do
	: >"$CALLS"
	# shellcheck disable=SC2086
	"$tree/scripts/$cmd" $args >"$tmp/out" 2>"$tmp/err"
	status=$?
	[ "$status" = "$code" ] || fail "$cmd $args: exit code $status, not $code"
	if [ "$code" = 0 ]; then usage="$tmp/out"; else usage="$tmp/err"; fi
	grep -q "^usage: .*$cmd" "$usage" || fail "$cmd $args: no usage in $(basename "$usage")"
	grep -qF -e "$said" "$tmp/out" "$tmp/err" || fail "$cmd $args: no \"$said\""
	[ ! -s "$CALLS" ] || fail "$cmd $args: it ran $(head -n 1 "$CALLS")"
	[ ! -e "$TN_HOST_ROOT" ] || fail "$cmd $args: it took the host root"
	rm -rf "$TN_HOST_ROOT"
done <<-EOF
	run.sh|--help|0|build-run/stage
	run.sh|--bogus|2|unknown option --bogus
	test.sh|--help|0|Every stage runs
	test.sh|-x|2|unknown option -x
	demo.sh|--help|0|-b BUILD
	demo.sh|--bogus|2|unknown option --bogus
	demo.sh||2|needs an installed tree (PREFIX) or a build tree (-b BUILD)
	demo.sh|-b|2|-b needs a build tree
	demo.sh|-b . extra|2|too many arguments
EOF
# -b without the programs it runs says which it needs.
(unset TN_DEMO_HOSTCTL TN_DEMO_SESSION; "$tree/scripts/demo.sh" -b "$tree" >"$tmp/out" 2>&1)
status=$?
[ "$status" = 2 ] && grep -qF "needs TN_DEMO_HOSTCTL and TN_DEMO_SESSION" "$tmp/out" ||
	fail "demo.sh -b without its programs: exit code $status, $(head -n 1 "$tmp/out")"

# The test command runs every stage whichever failed before it (a failed
# build is its stage's failure), ends with each stage's result and exits 1
# when any failed.
while IFS='|' read -r fail_build fail_tests code companion sanitizer tsan rel; do
	: >"$CALLS"
	FAIL_BUILD=$fail_build FAIL_TESTS=$fail_tests "$tree/scripts/test.sh" >"$tmp/out" 2>&1
	status=$?
	case="build failing in [$fail_build], tests in [$fail_tests]"
	[ "$status" = "$code" ] || fail "$case: exit code $status, not $code"
	sed -n '/^== summary$/,$p' "$tmp/out" >"$tmp/summary"
	printf '== summary\ncompanion (build-test-companion): %s\nsanitizer suite (build-test): %s\n%s\n%s\n' \
		"$companion" "$sanitizer" "thread sanitizer (build-test-tsan): $tsan" \
		"product build type (build-test-rel): $rel" >"$tmp/want"
	cmp -s "$tmp/summary" "$tmp/want" || {
		fail "$case: the summary is"
		cat "$tmp/summary"
	}
	for dir in build-test-companion build-test build-test-rel; do
		grep -qx "cmake --build $dir -j [0-9]*" "$CALLS" || fail "$case: $dir was not built"
	done
	# The ThreadSanitizer tree builds the one program its tests need.
	grep -qx "cmake --build build-test-tsan -j [0-9]* --target platform_message_port_test" "$CALLS" ||
		fail "$case: build-test-tsan was not built"
done <<-EOF
	||0|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10
	build-test-companion||1|FAILED: it stopped before its tests ran (configure or build, see above)|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10
	|build-test-companion build-test|1|FAILED: 90% tests passed, 1 tests failed out of 10|FAILED: 90% tests passed, 1 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10
	build-test build-test-rel||1|passed: 100% tests passed, 0 tests failed out of 10|FAILED: it stopped before its tests ran (configure or build, see above)|passed: 100% tests passed, 0 tests failed out of 10|FAILED: it stopped before its tests ran (configure or build, see above)
	|build-test-rel|1|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|FAILED: 90% tests passed, 1 tests failed out of 10
	build-test-tsan||1|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|FAILED: it stopped before its tests ran (configure or build, see above)|passed: 100% tests passed, 0 tests failed out of 10
	|build-test-tsan|1|passed: 100% tests passed, 0 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10|FAILED: 90% tests passed, 1 tests failed out of 10|passed: 100% tests passed, 0 tests failed out of 10
EOF
exit "$failed"
