#!/bin/sh
# run-fuzzer.sh <fuzzer> <kept corpus> <seconds> [<dictionary>]: a bounded
# fuzzing run.
set -eu
fuzzer=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new" "$work/root"
export TN_HOST_ROOT="$work/root"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${4:+"-dict=$4"} \
	-artifact_prefix="$work/" "$work/new" "$corpus" || {
	status=$?
	for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
		[ -e "$f" ] && { echo "failing input $f:"; od -A d -t x1 "$f" | head -40; }
	done
	exit $status
}
