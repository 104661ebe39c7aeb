#!/bin/sh
# Runs the run command's main job on a build tree in a fresh host root and
# checks that the scripted session reached its end.
#   demo-test.sh BUILD_DIR HOSTCTL SESSION
set -u
root=$(mktemp -d /tmp/tn-demo.XXXXXX)
out="$root.out"
status=0
TN_HOST_ROOT="$root" TN_DEMO_HOSTCTL="$2" TN_DEMO_SESSION="$3" \
	"$(dirname "$0")/../../../scripts/demo.sh" -b "$1" >"$out" 2>&1 || status=$?
cat "$out"
ok=0
[ "$status" -eq 0 ] && grep -q '^paused; session done' "$out" && grep -q '^  now playing: ' "$out" &&
	grep -q '^list reply: type 11 ' "$out" || ok=1
rm -rf "$root" "$out"
exit "$ok"
