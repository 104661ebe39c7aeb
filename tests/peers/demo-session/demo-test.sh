#!/bin/sh
# Runs the run command's main job on a build tree in a fresh host root and
# checks what a user sees, as it goes and when it meets trouble.
#   demo-test.sh SCENARIO BUILD_DIR HOSTCTL SESSION
# Scenarios:
#   plain              the session reaches its end; the output holds no
#                      colour codes; the main program's tour took its
#                      screenshots and its dumps show the screen of each step,
#                      and the widget's beside them show the playing track,
#                      PIN pairing included (no stored login); every screen
#                      of the tour was taken, listed at its end and shows
#                      what the step is about, and passes the round-screen
#                      check (scripts/check-round.py)
#   damaged-blob       a stored login blob the engine cannot read is cleared
#                      and the password login goes ahead; so does one the
#                      backend refuses, and the session tells that failure
#                      from a refusal of its own password
#   damaged-provision  a provisioning file that no longer loads is kept
#                      aside and made anew; one with groups the run command
#                      does not write is left alone, with a message
#   two-runs           a second run on the same host root says that one is
#                      running and leaves the first alone
#   killed-service     the service killed mid-session: the session says so
#                      and the run ends at once, without a step time-out
# Each fails on a sanitizer report of any program of the run.
set -u
scenario=$1 build=$2
export TN_DEMO_HOSTCTL="$3" TN_DEMO_SESSION="$4"
demo="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/demo.sh"
root=$(mktemp -d /tmp/tn-demo.XXXXXX)
export TN_HOST_ROOT="$root"
# The programs' sanitizer reports (a sanitized build's) go to files of the
# root, each of which fails the test: in the output of a run that passed,
# or in the main program's own output file, a report went by unread. The
# keys come after the caller's options and name only what they set.
reports="$root/run/sanitizer"
mkdir -p "$reports"
sanitizer_options="print_suppressions=0:log_exe_name=1:log_path=$reports/report"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$sanitizer_options"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}$sanitizer_options"
pkg="$root/pkg/com.tunelox.w-tunelox"
failed=0

# The toolkit's desktop-cache daemon, started detached when none runs: the
# first program that finds none starts it, and it keeps that program's
# output, which is this test's pipe, for as long as any program uses it.
if command -v efreetd >/dev/null 2>&1; then
	(setsid efreetd </dev/null >/dev/null 2>&1 &)
fi

fail() {
	echo "FAILED: $*"
	failed=1
}

# run_demo OUT: runs the demo into OUT and prints it; the exit code is the
# demo's.
run_demo() {
	status=0
	"$demo" -b "$build" >"$1" 2>&1 || status=$?
	sed "s/^/  | /" "$1"
	return "$status"
}

# expect_done OUT STATUS: the session saw every step.
expect_done() {
	[ "$2" -eq 0 ] || fail "the demo exited with $2"
	grep -q '^paused; session done' "$1" || fail "no 'paused; session done'"
	grep -q '^  now playing: ' "$1" || fail "no 'now playing'"
	grep -q '^list reply: type 11 ' "$1" || fail "no list reply"
}

# expect_tour OUT: the main program's tour took a screenshot and a dump of
# each step; the dumps show the main layout, past the loading screen once
# the session plays, with the playing track's title in the mini player and,
# once the mini player was tapped, in the now-playing view.
expect_tour() {
	tour="$root/run/tour"
	for step in start-up play now-playing pause; do
		grep -q "^screen \"$step\": $tour/$step.png" "$1" || fail "no screenshot line for the $step step"
		[ -s "$tour/$step.png" ] || fail "no screenshot of the $step step"
		grep -q '"name": "app_main_layout"' "$tour/$step.json" 2>/dev/null ||
			fail "the $step dump shows no main layout"
	done
	! grep -q '"name": "TnInitcontroler"' "$tour/play.json" 2>/dev/null ||
		fail "the loading screen still shows while the session plays"
	# The host root had no stored login: the tour paired by PIN, the code
	# and the backend's own pairing page shown, then left the PIN screen.
	grep -q '^pairing code DEMO-PIN1: approved on the pairing page' "$1" || fail "the tour did not pair"
	grep -q '"elm.text.pin": "DEMO-PIN1"' "$tour/pin-code.json" 2>/dev/null || fail "the PIN screen showed no code"
	grep -q 'https://127.0.0.1:[0-9]*/pair' "$tour/pin-code.json" || fail "the PIN screen showed no pairing page"
	[ -s "$tour/paired.json" ] && ! grep -q '"view": "tunelox_pin_login_view"' "$tour/paired.json" ||
		fail "the PIN screen stayed after the pairing"
	track=$(sed -n 's/^  now playing: \(.*\) - .*$/\1/p' "$1" | head -n 1)
	[ -n "$track" ] && grep -q '"name": "tn-mini-player"' "$tour/play.json" &&
		grep -qF "$track" "$tour/play.json" || fail "the mini player does not show \"$track\""
	# The mini player's tap opened the panel: the now-playing view is on
	# screen (its top at 0; renamed once active) with the track's title.
	tr -d ' \n' <"$tour/now-playing.json" 2>/dev/null | grep -q '"name":"play_view_layout","x":0,"y":0,' &&
		grep -qF "$track" "$tour/now-playing.json" || fail "the now-playing view does not show \"$track\""
	# The first play of the session made both skip buttons live.
	/usr/bin/python3 - "$tour/now-playing.json" <<-'PY' || fail "the now-playing view's skip buttons are not both live"
		import json, sys
		def nodes(n):
		    yield n
		    for c in n.get("children") or []:
		        yield from nodes(c)
		tree = json.load(open(sys.argv[1]))
		skips = [n for n in nodes(tree) if n.get("style") == "music/skip" and n.get("visible")]
		sys.exit(0 if len(skips) == 2 and not any(n.get("disabled") for n in skips) else 1)
	PY
	# The widget beside the watch: its face shows the same track.
	# Voice search: the scripted phrase heard, then its result list from the
	# demo backend.
	grep -q '"elm.guide.text": "night drive"' "$tour/voice-text.json" 2>/dev/null ||
		fail "the voice search did not show the phrase it heard"
	grep -q '"view": "tunelox_list_view"' "$tour/voice-results.json" 2>/dev/null &&
		grep -q '"elm.text": "Night Drive 1"' "$tour/voice-results.json" ||
		fail "the voice search's result list does not show the backend's rows"
	for step in start-up play pause; do
		grep -q "^widget \"$step\": $tour/$step-widget.png" "$1" || fail "no widget screenshot line for $step"
		[ -s "$tour/$step-widget.png" ] || fail "no widget screenshot of the $step step"
		grep -q '"name": "TnWidgetViewLayout"' "$tour/$step-widget.json" 2>/dev/null ||
			fail "the $step widget dump shows no widget face"
	done
	[ -n "$track" ] && grep -qF "$track" "$tour/play-widget.json" ||
		fail "the widget does not show \"$track\""
	# Home, a list opened from it (home's first entry, a server view) and
	# back: home alone again, the mini player still showing the track.
	for step in home home-list home-back; do
		grep -q "^screen \"$step\": $tour/$step.png" "$1" || fail "no screenshot line for the $step step"
	done
	grep -q '"view": "tunelox_home_view"' "$tour/home.json" 2>/dev/null &&
		! grep -q '"view": "tunelox_list_view"' "$tour/home.json" ||
		fail "the home step does not show home alone"
	grep -q '"view": "tunelox_dynamic_list_view"' "$tour/home-list.json" 2>/dev/null &&
		grep -q 'Long Run' "$tour/home-list.json" || fail "home's first entry did not open its list"
	grep -q '"view": "tunelox_home_view"' "$tour/home-back.json" 2>/dev/null &&
		! grep -q '"view": "tunelox_dynamic_list_view"' "$tour/home-back.json" ||
		fail "the back key did not bring home again"
	[ -n "$track" ] && grep -qF "$track" "$tour/home-back.json" ||
		fail "the mini player does not show \"$track\" after the list"
	# Every screen a person meets was taken: each step is in the list the
	# tour prints at its end, with its screenshot and its dump, and none of
	# its states failed to come.
	for step in start-up welcome pin-code paired play now-playing pause control-menu home home-list home-back \
		library playlists playlist album browse browse-grid workout server-list shows episodes episode carousel \
		volume voice-listening voice-text voice-results search-waiting keyboard keyboard-typed keyboard-search \
		settings settings-offline settings-offline-notice settings-about settings-about-2 settings-log-out \
		popup-upgrade popup-headset popup-play-error error-page; do
		grep -qxF "  $step: $tour/$step.png (dump $tour/$step.json)" "$1" || fail "the tour's list has no $step"
		[ -s "$tour/$step.png" ] && [ -s "$tour/$step.json" ] || fail "no screenshot or no dump of $step"
	done
	! grep -E 'its state did not come|not taken|could not be|: no (row|button) ' "$1" || fail "a step went wrong"
	# The sound policy's refusal closes itself after 2 s, which a loaded
	# machine's screenshot can outlast three times over: the run says so.
	if ! grep -qxF "  popup-sound-policy: $tour/popup-sound-policy.png (dump $tour/popup-sound-policy.json)" "$1"; then
		grep -q '^screen "popup-sound-policy": missed: ' "$1" || fail "the tour's list has no popup-sound-policy"
	elif ! grep -qF '"style": "content/tunelox_circle"' "$tour/popup-sound-policy.json" ||
		! grep -qF "Unable to play" "$tour/popup-sound-policy.json"; then
		fail "the popup-sound-policy screen is not the round pop-up saying Unable to play"
	fi
	# What each screen shows: the screen named in its dump, or its texts.
	while IFS='|' read -r step shown; do
		grep -qF "$shown" "$tour/$step.json" 2>/dev/null || fail "the $step screen does not show $shown"
	done <<-EOF
		control-menu|"ctrl_menu_layout"
		control-menu|Shuffle
		library|"view": "tunelox_library_view"
		playlists|"elm.text": "Long Run"
		playlist|"elm.text": "Second Wind"
		album|"elm.text": "Second Wind"
		browse|"elm.text": "Featured"
		browse-grid|"style": "circle.workout/1text.1icon"
		workout|"style": "circle.workout/1text.1icon"
		server-list|"elm.text": "Your shows"
		shows|"style": "tunelox/2text.1image"
		episodes|"elm.text": "Second Episode"
		episode|"elm.text": "More of the same."
		carousel|"style": "circle.workout/1text.1icon"
		search-waiting|"view": "tunelox_voice_control_view"
		keyboard|"view": "tunelox_ime_detail_view"
		keyboard-typed|night
		keyboard-search|"elm.guide.text": "night"
		settings|"view": "tunelox_setting_normal_view"
		settings-offline|"elm.text": "Offline mode"
		settings-offline-notice|In offline mode, only the music saved on your watch plays.
		settings-about|Boost Software License
		settings-about-2|SIL Open Font License
		settings-log-out|Log out of Tunelox?
		popup-upgrade|Get Premium
		popup-headset|Connect using Bluetooth
		popup-play-error|Unable to play
		error-page|"view": "tunelox_error_view"
		error-page|Check your connection
	EOF
}

# wait_for OUT TEXT: until OUT holds a line starting with TEXT (60 s).
wait_for() {
	i=0
	until grep -q "^$2" "$1"; do
		i=$((i + 1))
		[ "$i" -gt 600 ] && return 1
		sleep 0.1
	done
}

# A stored login of the demo account with the given blob.
store_login() {
	mkdir -p "$pkg/pref" "$pkg/data/offline"
	printf 's\ndemo' >"$pkg/pref/TQC%2FloginUser"
	printf '%b' "$1" >"$pkg/data/offline/tn_login_blob"
}

out="$root.out"
# The plain run shows the watch's screen too (its tour is checked below);
# the others are about the session and the service only.
[ "$scenario" = plain ] || export TN_DEMO_WATCH=0
case "$scenario" in
plain)
	run_demo "$out"
	expect_done "$out" "$status"
	! grep -q "$(printf '\033')" "$out" || fail "colour codes in the output"
	# The run ends on the service's stop, which logs no error.
	! sed -n '/^the service stopped; the end of its log/,$p' "$out" | grep -E '^[0-9T:.-]+ [0-9]+ [EF] ' ||
		fail "the service's stop logged an error"
	expect_tour "$out"
	# Every screen of the tour as the round display shows it.
	/usr/bin/python3 "$(dirname "$demo")/check-round.py" --known "$(dirname "$demo")/round-known.txt" \
		"$root"/run/tour/*.json >"$root.round" 2>&1 ||
		fail "the tour's screens do not fit the round display:"
	sed "s/^/  round: /" "$root.round"
	# The pairing left a stored login: a second run logs in from it,
	# with neither the session's password nor a new pairing.
	seen=$(wc -l <"$root/log/dlog.log")
	TN_DEMO_WATCH=0 run_demo "$out"
	expect_done "$out" "$status"
	! grep -q '^  logging in as demo' "$out" || fail "the second run logged in with the password"
	tail -n +"$((seen + 1))" "$root/log/dlog.log" | grep -q 'LoginBlob' ||
		fail "the second run did not log in from the stored blob"
	;;
damaged-blob)
	store_login 'x\001\002damaged'
	run_demo "$out"
	expect_done "$out" "$status"
	grep -q '^  logging in as demo' "$out" || fail "no password login after the damaged blob"
	grep -q 'remove current blob' "$root/log/dlog.log" || fail "the damaged blob was not cleared"
	! grep -q "$(printf '\001')" "$pkg/data/offline/tn_login_blob" || fail "the damaged blob is still stored"
	# A blob of the right form that the backend refuses: the service's own
	# login fails, which is no refusal of the session's password.
	store_login 'stale-blob'
	run_demo "$out"
	expect_done "$out" "$status"
	! grep -q '^login refused' "$out" || fail "the stored login's failure was taken for a refused password"
	grep -q '^  logging in as demo' "$out" || fail "no password login after the refused blob"
	;;
damaged-provision)
	mkdir -p "$pkg/provision"
	printf '[credentials]\nclient_id=0123\n[log]\nkey_key=00\njunk line\n' >"$pkg/provision/service.ini"
	cp "$pkg/provision/service.ini" "$root.foreign"
	run_demo "$out" && fail "a foreign unreadable provisioning was accepted"
	grep -q "service.ini does not load (line 5) and holds groups this command does not write" "$out" ||
		fail "no message about the foreign provisioning"
	cmp -s "$pkg/provision/service.ini" "$root.foreign" || fail "the foreign provisioning was changed"
	printf '[credentials]\nclient_id=0123\njunk line\n' >"$pkg/provision/service.ini"
	run_demo "$out"
	expect_done "$out" "$status"
	grep -q "service.ini did not load (line 3): kept as service.ini.unreadable, making a new one" "$out" ||
		fail "no message about the rewritten provisioning"
	grep -q 'junk line' "$pkg/provision/service.ini.unreadable" || fail "the damaged file was not kept aside"
	! grep -q 'junk line' "$pkg/provision/service.ini" || fail "the provisioning was not made anew"
	;;
two-runs)
	run_demo "$out" >"$root.first" &
	first=$!
	wait_for "$out" "== log in" || fail "the first run did not start its session"
	run_demo "$root.second.out" && fail "the second run went ahead"
	cat "$root.second.out"
	grep -q "another run (pid [0-9]*) is using the host root $root" "$root.second.out" ||
		fail "the second run did not say why it stopped"
	wait "$first"
	first_status=$?
	cat "$root.first"
	expect_done "$out" "$first_status"
	;;
killed-service)
	run_demo "$out" >"$root.first" &
	first=$!
	wait_for "$out" "== home page" || fail "the session did not reach the home page"
	kill -9 "$(cat "$root/run/apps/com.tunelox.w-tunelox.server.pid")"
	wait "$first" && fail "the run ended with 0"
	cat "$root.first"
	grep -q '^the service (pid [0-9]*) stopped running during step "' "$out" || fail "no word of the service's end"
	! grep -q 'timed out' "$out" || fail "the session waited for a step time-out"
	grep -q "TUNELOX_CLIENT.*launch com.tunelox.w-tunelox.server" "$root/log/dlog.log" &&
		fail "the session started a new service"
	;;
*)
	fail "unknown scenario $scenario"
	;;
esac
# The reports are whole once every program of the root has ended: a run
# waits for the service's stop, not for its end, and not for the watch's
# programs (60 s at most; the toolkit's cache daemon serves every run).
/usr/bin/python3 - "$root" <<-'PY'
	import os, sys, time
	want = b"TN_HOST_ROOT=" + sys.argv[1].encode()
	skip = {os.getpid(), os.getppid()}
	def of_root(pid):
	    try:
	        with open("/proc/%d/comm" % pid) as f:
	            if f.read().strip() == "efreetd":
	                return False
	        with open("/proc/%d/environ" % pid, "rb") as f:
	            return want in f.read().split(b"\0")
	    except OSError:
	        return False
	deadline = time.monotonic() + 60
	while time.monotonic() < deadline and any(
	        of_root(int(p)) for p in os.listdir("/proc") if p.isdigit() and int(p) not in skip):
	    time.sleep(0.1)
	PY
for report in "$reports"/*; do
	[ -e "$report" ] || continue
	fail "a program of the run left a sanitizer report ($(basename "$report")):"
	sed "s/^/  | /" "$report"
done
# A failed run keeps its root (logs, screenshots, dumps) for a look.
if [ "$failed" = 0 ]; then
	rm -rf "$root" "$root".*
else
	echo "the host root is kept: $root"
fi
exit "$failed"
