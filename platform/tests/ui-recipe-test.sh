#!/bin/sh
# Follows the README's "How to see a UI program" as a person does after the
# run command, in a fresh host root and home: the build installed as the
# run command's stage, then the recipe's commands as written. The main
# program must start, settle, take screenshots, show the welcome screen in
# its dump and print no theme-file error; every command must succeed.
#   ui-recipe-test.sh BUILD_DIR CMAKE
set -u
build=$1 cmake=$2
work=$(mktemp -d /tmp/tn-recipe.XXXXXX)
export HOME="$work/home" TN_HOST_ROOT="$work/ui-root"
mkdir -p "$HOME"
app=com.tunelox.w-tunelox
failed=0

fail() {
	echo "FAILED: $*"
	failed=1
}

# Ends what the recipe started, waiting for each to be gone.
end_programs() {
	pids=""
	for a in "$app" "$app.server"; do
		pids="$pids $(cat "$TN_HOST_ROOT/run/apps/$a.pid" 2>/dev/null)"
		hostctl terminate "$a" >/dev/null 2>&1
	done
	deadline=$(($(date +%s) + 30))
	while hostctl apps | grep -q " running "; do
		if [ "$(date +%s)" -gt "$deadline" ]; then
			fail "still running after terminate: $(hostctl apps | grep ' running ')"
			break
		fi
	done
	# Their stop done, the programs still shut their toolkit down and run
	# the leak check, whose report goes to their output, read below.
	for pid in $pids; do
		while [ -e "/proc/$pid" ] && ! grep -q ') Z ' "/proc/$pid/stat" 2>/dev/null &&
			[ "$(date +%s)" -le "$deadline" ]; do
			sleep 0.1
		done
	done
}

"$cmake" --install "$build" --prefix "$work/build-run/stage" >/dev/null || { echo "FAILED: install"; exit 1; }
cd "$work" || exit 1
export PATH="$PWD/build-run/stage/bin:$PATH"

# The recipe, as the README has it (the root of its own, the files in it).
export TN_HOST_ROOT="$work/ui-root" ELM_ENGINE=buffer
run() {
	echo "\$ $*"
	"$@" >"$work/out" 2>"$work/err" || fail "$* exited with $?: $(cat "$work/err")"
}
run hostctl install build-run/stage/share/tunelox/apps.manifest build-run/stage
grep -q "^$app $work/build-run/stage/libexec/tunelox/w-tunelox\$" "$work/out" ||
	fail "the main program was not registered under the absolute prefix: $(cat "$work/out")"
# The programs write to the terminal of the launch: kept to be read.
echo "\$ hostctl launch $app"
hostctl launch "$app" >"$work/program.out" 2>&1 || fail "launch: $(cat "$work/program.out")"
run hostctl ui "$app" idle
run hostctl ui "$app" screenshot "$work/screen.png"
run hostctl ui "$app" screenshot --square "$work/frame.png"
run hostctl ui "$app" dump
run hostctl ui "$app" rotary cw
run hostctl ui "$app" tap 180 200
for png in screen frame; do
	[ "$(head -c 8 "$work/$png.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
		fail "$png.png is no PNG"
done

# The welcome screen of a fresh root, once the service has asked for a
# login: each round waits for a settled screen.
welcome() {
	/usr/bin/python3 -c '
import json, sys
texts = []
def walk(n, inside):
    inside = inside or n.get("name") == "TnWelcomeController"
    if inside:
        texts.extend(v for v in (n.get("texts") or {}).values() if v)
    for c in n.get("children", []):
        walk(c, inside)
walk(json.load(sys.stdin), False)
sys.exit(0 if "Open Tunelox on your phone to continue." in texts and "Let'"'"'s go" in texts else 1)'
}
deadline=$(($(date +%s) + 60))
until hostctl ui "$app" dump | welcome; do
	if [ "$(date +%s)" -gt "$deadline" ]; then
		fail "no welcome screen: $(hostctl ui "$app" dump)"
		break
	fi
	hostctl ui "$app" idle >/dev/null
done
run hostctl ui "$app" key back

end_programs
if grep -q "File Does Not Exist" "$work/program.out"; then
	fail "the programs printed:"
	grep -m 5 "File Does Not Exist" "$work/program.out"
fi
if grep -q -e "ERROR: [A-Za-z]*Sanitizer" -e "runtime error:" "$work/program.out"; then
	fail "sanitizer reports:"
	cat "$work/program.out"
fi
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
