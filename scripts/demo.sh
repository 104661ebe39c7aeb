#!/bin/sh
# The system's main job on the host layer's defaults: the demo backend, the
# service, and a scripted session through the client library (log in, list
# the home page, play its first list, pause), its steps and events printed.
#
#   demo.sh PREFIX    an installed tree (bin/hostctl, share/tunelox, libexec)
#   demo.sh -b BUILD  a build tree (the tests run it this way, with
#                     TN_DEMO_HOSTCTL and TN_DEMO_SESSION naming the programs)
#
# The watch's screen, the main program, runs beside the session: with a
# display it opens its 360x360 window and stays until it is closed; without
# one it runs on Elementary's buffer engine and a tour takes every screen a
# person meets: start-up; the welcome screen on a first run, whose button
# it taps; without a stored login, PIN pairing (the pairing code, approved
# on the demo backend's pairing page, and the home screen that follows);
# play, the mini player's tap that opens the now-playing panel, pause, the
# panel's control menu, home with a list opened from it and back; each
# kind of list (the library, its playlists, a playlist's and an album's
# tracks, browse with its grid and the workout list, the server views: a
# list, the shows, a show's episodes, an episode's page, a carousel); the
# volume program's ring after one bezel turn; voice search (a scripted
# phrase heard and its result list) and keyboard search (the keyboard's
# page and the typed word); the settings and their pages (offline use and
# its notice, the two licence pages, log out's question); each kind of the
# pop-up program's pop-ups; and an error page (the service started anew
# without a connection). It writes a screenshot and a dump of each screen
# under run/tour/, printing their paths as it goes and all of them at the
# end. With a display a person pairs by hand: the watch shows the
# backend's pairing page and the code to approve there in a browser. The
# home screen's widget (w-tunelox.widget, its default instance w1) runs
# beside it: its own window, or a screenshot and a dump beside each step
# up to the voice search. TN_DEMO_WATCH=0 leaves both out.
#
# The host root is $TN_HOST_ROOT (default ~/.local/share/tunelox-host);
# one run at a time uses it.
# Exit code 0 when the session saw every step.
set -eu
usage() {
	cat <<-EOF
	usage: $0 PREFIX | -b BUILD | --help
	  PREFIX    runs on an installed tree (bin/hostctl, share/tunelox, libexec)
	  -b BUILD  runs on a build tree, TN_DEMO_HOSTCTL and TN_DEMO_SESSION naming
	            its hostctl and the session program (tests/peers/tn-demo-session)
	The host root is \$TN_HOST_ROOT (default ~/.local/share/tunelox-host);
	TN_DEMO_WATCH=0 leaves the watch's screen out.
	EOF
}
. "$(dirname "$0")/usage.sh"
case "${1:-}" in
--help) usage; exit 0 ;;
"") usage_error "needs an installed tree (PREFIX) or a build tree (-b BUILD)" ;;
-b)
	[ $# -ge 2 ] && [ -n "$2" ] || usage_error "-b needs a build tree (-b BUILD)"
	[ $# -eq 2 ] || usage_error "too many arguments"
	[ -n "${TN_DEMO_HOSTCTL:-}" ] && [ -n "${TN_DEMO_SESSION:-}" ] ||
		usage_error "-b needs TN_DEMO_HOSTCTL and TN_DEMO_SESSION (the build's hostctl and the session program)"
	;;
-*) usage_error "unknown option $1" ;;
*) [ $# -eq 1 ] || usage_error "too many arguments" ;;
esac
src="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$1" = "-b" ]; then
	build="$(cd "$2" && pwd)"
	hostctl="$TN_DEMO_HOSTCTL"
	manifest="$build/apps.manifest"
	session="$TN_DEMO_SESSION"
	install_prefix=""
else
	prefix="$(cd "$1" && pwd)"
	hostctl="$prefix/bin/hostctl"
	manifest="$prefix/share/tunelox/apps.manifest"
	session="$prefix/libexec/tunelox/tn-demo-session"
	install_prefix="$prefix"
fi

export TN_HOST_ROOT="${TN_HOST_ROOT:-$HOME/.local/share/tunelox-host}"
service=com.tunelox.w-tunelox.server
. "$src/scripts/host-root-lock.sh"
host_root_lock
# The programs and their packages' resources (themes, catalogues, the
# standalone root menus, the theme's colour and font tables).
"$hostctl" install "$manifest" $install_prefix
echo "host root: $TN_HOST_ROOT"

# The provisioning this command made is rewritten when it no longer loads
# (a damaged file would fail every start); one holding groups it does not
# write is someone else's and is left to them. The check follows GLib's
# key-file rules: after leading blanks, every line is empty, a # comment, a
# [group] or a key=value line inside a group.
provision="$TN_HOST_ROOT/pkg/com.tunelox.w-tunelox/provision"
mkdir -p "$provision" && chmod 700 "$provision"
bad_line=$(awk '{ sub(/^[ \t\r\f\v]+/, "") }
	/^$/ || /^#/ { next }
	/^\[/ { if ($0 ~ /^\[[^][[:cntrl:]]+\][ \t]*$/) { in_group = 1; next } print NR; exit }
	index($0, "=") > 1 { key = substr($0, 1, index($0, "=") - 1); sub(/[ \t\r\f\v]+$/, "", key)
		if (in_group && key ~ /^[^][]+(\[[^][]+\])?$/) next }
	{ print NR; exit }' "$provision/service.ini" 2>/dev/null || true)
if [ -n "$bad_line" ]; then
	if grep -v -x -e '\[webapi\]' -e '\[images\]' -e '\[tls\]' -e '\[accounts\]' -e '\[credentials\]' \
		"$provision/service.ini" | grep -q '^[[:space:]]*\['; then
		echo "the provisioning file $provision/service.ini does not load (line $bad_line) and holds groups this" \
			"command does not write: mend it, or remove it to have a new one made" >&2
		exit 1
	fi
	mv "$provision/service.ini" "$provision/service.ini.unreadable"
	echo "the provisioning file $provision/service.ini did not load (line $bad_line): kept as service.ini.unreadable," \
		"making a new one"
fi

# The demo backend (engine stand-in over HTTP, Web API over HTTPS with a
# test CA it makes at start), and the service's provisioning pointed at it:
# the Web API base address, the place of its images (thumbnails come only
# from there) and the CA it trusts. Nothing of it is committed.
run_dir="$TN_HOST_ROOT/run"
mkdir -p "$run_dir"
rm -f "$run_dir/backend.port" "$run_dir/backend.port.https" "$run_dir/backend.port.ca.pem"
/usr/bin/python3 "$src/tests/peers/backend/backend.py" --port-file "$run_dir/backend.port" 9>&- &
backend_pid=$!
trap 'kill "$backend_pid" 2>/dev/null || true' EXIT
i=0
until [ -s "$run_dir/backend.port" ]; do
	i=$((i + 1))
	[ "$i" -gt 100 ] && { echo "the demo backend did not start"; exit 1; }
	sleep 0.1
done
touch "$provision/service.ini" && chmod 600 "$provision/service.ini"
# Replaces the [webapi], [images] and [tls] groups, keeps every other one.
awk '/^\[/{skip=($0=="[webapi]"||$0=="[images]"||$0=="[tls]")} !skip' "$provision/service.ini" \
	>"$provision/service.ini.tmp"
https_base="https://127.0.0.1:$(cat "$run_dir/backend.port.https")"
printf '[webapi]\nbase_url=%s\n[images]\nbase_urls=%s/images/\n[tls]\nca_file=%s\n' \
	"$https_base" "$https_base" "$run_dir/backend.port.ca.pem" >>"$provision/service.ini.tmp"
chmod 600 "$provision/service.ini.tmp" && mv "$provision/service.ini.tmp" "$provision/service.ini"
echo "demo backend: http port $(cat "$run_dir/backend.port"), https port $(cat "$run_dir/backend.port.https")"
# backend_post PATH BODY: a POST to the backend's plain listener; its answer.
backend_post() {
	/usr/bin/python3 -c 'import sys, urllib.request
print(urllib.request.urlopen("http://127.0.0.1:%s%s" % (sys.argv[1], sys.argv[2]), sys.argv[3].encode(),
      timeout=10).read().decode())' "$(cat "$run_dir/backend.port")" "$1" "$2"
}
# PIN pairing waits for the code to be approved on the backend's own
# pairing page (the address the watch shows).
backend_post /_accounts/script \
	'{"pin": "approve", "verification_url": null, "verification_url_prefilled": null}' >/dev/null
echo "pairing page: https://127.0.0.1:$(cat "$run_dir/backend.port.https")/pair" \
	"(also http://127.0.0.1:$(cat "$run_dir/backend.port")/pair)"

# The accounts endpoints of the same backend, and test client credentials
# made here once per host root (random, never a real credential): the
# client secret as three AES-128 blocks, each enciphered with its own key.
secret_block() { # piece key: one zero-padded block, enciphered, in base64
	{ printf '%s' "$1"; head -c 16 /dev/zero; } | head -c 16 |
		openssl enc -aes-128-ecb -nopad -K "$2" | base64 -w0
}
awk '/^\[/{skip=($0=="[accounts]")} !skip' "$provision/service.ini" >"$provision/service.ini.tmp"
printf '[accounts]\nbase_url=https://127.0.0.1:%s\ndevice_grant_type=%s\n' \
	"$(cat "$run_dir/backend.port.https")" "https://accounts.tunelox.test/oauth2/device/1" >>"$provision/service.ini.tmp"
if ! grep -q '^\[credentials\]' "$provision/service.ini.tmp"; then
	secret=$(openssl rand -hex 20)
	{
		printf '[credentials]\nclient_id=%s\naccount_client_id=%s\n' "$(openssl rand -hex 16)" \
			"$(openssl rand -hex 5)"
		for n in 1 2 3; do
			key=$(openssl rand -hex 16)
			piece=$(printf '%s' "$secret" | cut -c $(((n - 1) * 16 + 1))-$((n * 16)))
			printf 'client_secret_block_%s=%s\nclient_secret_key_%s=%s\n' "$n" "$(secret_block "$piece" "$key")" \
				"$n" "$key"
		done
	} >>"$provision/service.ini.tmp"
	unset secret
fi
chmod 600 "$provision/service.ini.tmp" && mv "$provision/service.ini.tmp" "$provision/service.ini"

# The watch is on Wi-Fi, and the engine stand-in reaches the backend's
# plain listener.
"$hostctl" set network.type wifi
"$hostctl" set engine.backend "127.0.0.1:$(cat "$run_dir/backend.port")"

# Whether the run starts without a stored login (the tour then pairs).
stored_login=0
[ -s "$TN_HOST_ROOT/pkg/com.tunelox.w-tunelox/data/offline/tn_login_blob" ] && stored_login=1

running() { "$hostctl" apps | grep -q "^$service .* running "; }
stop_service() {
	"$hostctl" terminate "$service" >/dev/null 2>&1 || true
	i=0
	while running; do
		i=$((i + 1))
		[ "$i" -gt 100 ] && { echo "the service did not stop"; return 1; }
		sleep 0.1
	done
}
trap 'stop_service; kill "$backend_pid" 2>/dev/null || true' EXIT
"$hostctl" launch "$service" 9>&-
i=0
until running && "$hostctl" pref get com.tunelox.w-tunelox TQC/serviceState >/dev/null 2>&1; do
	i=$((i + 1))
	[ "$i" -gt 100 ] && { echo "the service did not start"; exit 1; }
	sleep 0.1
done
printf 'service running, mode %s\n' "$("$hostctl" pref get com.tunelox.w-tunelox mode)"

# The watch's screen: the main program and the widget (see the head of
# this file).
app=com.tunelox.w-tunelox
widget=com.tunelox.w-tunelox.widget
watch="${TN_DEMO_WATCH:-1}"
tour=0
if [ "$watch" != 0 ]; then
	export ECORE_NO_SYSTEM_MODULES=1
	if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
		export ELM_ENGINE=buffer
		tour=1
	fi
	stop_watch() {
		"$hostctl" terminate "$widget" >/dev/null 2>&1 || true
		"$hostctl" terminate "$app" >/dev/null 2>&1 || true
	}
	trap 'stop_watch; stop_service; kill "$backend_pid" 2>/dev/null || true' EXIT
	# Its own output (the toolkit's messages) goes to a file of the run.
	"$hostctl" launch "$app" 9>&- >"$run_dir/main-program.out" 2>&1
	i=0
	until "$hostctl" ui "$app" dump >/dev/null 2>&1; do
		i=$((i + 1))
		[ "$i" -gt 300 ] && { echo "the main program did not start"; exit 1; }
		sleep 0.1
	done
	echo "main program running$([ "$tour" = 1 ] && echo ' (buffer engine: the tour takes screenshots)' ||
		echo ': its window is open')"
	"$hostctl" launch "$widget" 9>&- >"$run_dir/widget-program.out" 2>&1
	i=0
	until "$hostctl" ui "$widget/w1" dump >/dev/null 2>&1; do
		i=$((i + 1))
		[ "$i" -gt 300 ] && { echo "the widget did not start"; exit 1; }
		sleep 0.1
	done
	echo "widget running beside it (instance w1)"
fi
tour_dir="$run_dir/tour"
# Every screen taken, a line "NAME PNG DUMP" each, listed at the end.
taken="$tour_dir/taken"
[ "$tour" = 1 ] && rm -rf "$tour_dir" && mkdir -p "$tour_dir"
# tour_screen NAME [APP]: a screenshot and a dump of the screen of APP (the
# main program by default) as it is now: the input that led there has
# waited for a still screen, and the step for the state it shows.
tour_screen() {
	[ "$tour" = 1 ] || return 0
	shown="${2:-$app}"
	if "$hostctl" ui "$shown" screenshot "$tour_dir/$1.png" >/dev/null &&
		"$hostctl" ui "$shown" dump >"$tour_dir/$1.json"; then
		echo "screen \"$1\": $tour_dir/$1.png (dump $tour_dir/$1.json)"
		echo "$1 $tour_dir/$1.png $tour_dir/$1.json" >>"$taken"
	else
		echo "screen \"$1\": not taken"
	fi
}
# tour_step NAME [APP]: tour_screen, and the widget beside it as it is now.
tour_step() {
	[ "$tour" = 1 ] || return 0
	# The loading screen's spinner never rests: idle may give up.
	"$hostctl" ui "${2:-$app}" idle >/dev/null 2>&1 || true
	tour_screen "$@"
	if "$hostctl" ui "$widget/w1" screenshot "$tour_dir/$1-widget.png" >/dev/null &&
		"$hostctl" ui "$widget/w1" dump >"$tour_dir/$1-widget.json"; then
		echo "widget \"$1\": $tour_dir/$1-widget.png (dump $tour_dir/$1-widget.json)"
		echo "$1-widget $tour_dir/$1-widget.png $tour_dir/$1-widget.json" >>"$taken"
	else
		echo "widget \"$1\": not taken"
	fi
}
# tour_wait STEP COMMAND...: until the command finds the state the step
# shows (on the screen or in the program's log), at most $tour_limit s
# (20 by default).
tour_wait() {
	[ "$tour" = 1 ] || return 0
	what=$1
	shift
	# By the clock: a check that reads the screen takes its own time.
	until_time=$(($(date +%s) + ${tour_limit:-20}))
	until "$@"; do
		[ "$(date +%s)" -ge "$until_time" ] && { echo "screen \"$what\": its state did not come"; return 0; }
		sleep 0.1
	done
}
# ui_query APP ASK...: questions about the screen of APP, all on one dump;
# exit 0 when every one holds.
#   views          prints the screens on the content naviframe (the one
#                  holding home, else the fullest), bottom first
#   views=VIEWS    those screens are VIEWS
#   shows=TEXT     a visible node or list row shows TEXT; hides=TEXT none
#   has=TEXT       the dump holds TEXT (a style, a screen's name)
#   at=TEXT        prints the centre of the visible node showing TEXT, a
#                  list row clear of the title and of the mini player at the
#                  bottom; at=TEXT@TYPE a node of that type anywhere
#   style=STYLE    prints the centre of the first visible node of that style
ui_query() {
	asked=$1
	shift
	"$hostctl" ui "$asked" dump 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def nodes(n, shown=True):
    shown = shown and bool(n.get("visible"))
    yield n, shown
    for c in n.get("children") or []:
        yield from nodes(c, shown)
raw = sys.stdin.read()
try:
    dump = json.loads(raw)
except ValueError:
    sys.exit(1)  # no answer yet: the program is starting or gone
tree = dump.get("tree", dump)
shown = [n for n, s in nodes(tree) if s and n.get("w", 0) > 0]
best = []
for n, _ in nodes(tree):
    views = [i.get("view") for i in n.get("items") or [] if isinstance(i, dict) and i.get("view")]
    if "tunelox_home_view" in views:
        best = views
        break
    if len(views) > len(best):
        best = views
# Rows lie between the title and the mini player (when it shows).
bottom = 300
for n in shown:
    if n.get("name") == "tn-mini-player":
        bottom = min(bottom, n["y"] - 10)
def texts(n, rows=False):
    t = list((n.get("texts") or {}).values())
    if rows:
        t += [v for i in n.get("items") or [] if isinstance(i, dict) for v in (i.get("texts") or {}).values()]
    return [v or "" for v in t]
def centre(want):
    for n in shown:
        if want(n):
            return "%d %d" % (n["x"] + n["w"] // 2, n["y"] + n["h"] // 2)
    return None
ok = True
for ask in sys.argv[1:]:
    key, _, arg = ask.partition("=")
    if key == "views" and not _:
        print(" ".join(best))
    elif key == "views":
        ok = ok and " ".join(best) == arg
    elif key == "has":
        ok = ok and arg in raw
    elif key in ("shows", "hides"):
        seen = any(arg in t for n in shown for t in texts(n, True))
        ok = ok and seen == (key == "shows")
    elif key == "at":
        text, _, kind = arg.partition("@")
        at = centre(lambda n: text in texts(n) and (
            n.get("type") == kind and 0 < n["y"] + n["h"] // 2 < 360 if kind else
            60 < n["y"] + n["h"] // 2 < bottom))
        ok = ok and at is not None
        print(at or "")
    elif key == "style":
        at = centre(lambda n: n.get("style") == arg)
        ok = ok and at is not None
        print(at or "")
sys.exit(0 if ok else 1)' "$@"
}
logged() { grep -aqF "$1" "$TN_HOST_ROOT/log/dlog.log" 2>/dev/null; }
# logged_more TEXT N: the log holds TEXT more than N times.
log_count() { grep -acF "$1" "$TN_HOST_ROOT/log/dlog.log" 2>/dev/null || true; }
logged_more() { [ "$(log_count "$1")" -gt "$2" ]; }
# The main program logs each hiding and showing of the mini player.
mini_hidden="TnMainLayoutControl.cpp: hideMiniPlayer("
mini_back() {
	grep -a -E 'TnMainLayoutControl\.cpp: (show|hide)MiniPlayer\(' "$TN_HOST_ROOT/log/dlog.log" 2>/dev/null |
		tail -n 1 | grep -qF 'showMiniPlayer('
}
shows() { ui_query "$app" "shows=$1"; }
hides() { ui_query "$app" "hides=$1"; }
views_are() { ui_query "$app" "views=$1"; }
# tap_text TEXT [TYPE [--no-wait]]: taps the centre of the visible node
# showing TEXT (see ui_query's at), once the screen has settled after it
# unless --no-wait.
tap_text() {
	ui_query "$app" "at=$1${2:+@$2}" >"$run_dir/tap.at" || return 1
	"$hostctl" ui ${3:-} "$app" tap $(cat "$run_dir/tap.at") >/dev/null
}
# home_on_top: the content naviframe shows the home page.
home_on_top() { views_are tunelox_home_view; }
# tap_row STEP TEXT: turns the bezel until the row showing TEXT is on
# screen and taps it; $shown_views are the screens it was tapped on. The
# taps of tap_row and press wait for a still screen unless $tap_opt is
# --no-wait.
tap_opt=""
tap_row() {
	i=0
	hidden=$(log_count "$mini_hidden")
	until ui_query "$app" views "at=$2" >"$run_dir/tap.at"; do
		i=$((i + 1))
		[ "$i" -gt 15 ] && { echo "screen \"$1\": no row \"$2\""; return 0; }
		"$hostctl" ui "$app" rotary cw >/dev/null 2>&1 || true
	done
	# A scroll hides the mini player, and a timer brings it back a second
	# after the scroll stopped, with no sign on the screen meanwhile: what
	# the row opens over the list (a pop-up) would be taken while the
	# strip slides in beneath it. Tap once it is back and still, on a row
	# it does not cover.
	if [ "$(log_count "$mini_hidden")" -gt "$hidden" ]; then
		tour_wait "$1" mini_back
		"$hostctl" ui "$app" idle >/dev/null 2>&1 || true
		ui_query "$app" views "at=$2" >"$run_dir/tap.at" || { echo "screen \"$1\": no row \"$2\""; return 0; }
	fi
	shown_views=$(head -n 1 "$run_dir/tap.at")
	"$hostctl" ui $tap_opt "$app" tap $(tail -n 1 "$run_dir/tap.at") >/dev/null ||
		echo "screen \"$1\": \"$2\" could not be tapped"
}
# tour_list STEP ROW VIEW ASK...: taps the row showing ROW, waits until the
# screen VIEW is pushed over the ones shown before and every ASK holds (see
# ui_query), and takes it (no screenshot when STEP is "-").
tour_list() {
	[ "$tour" = 1 ] || return 0
	list_step=$1
	tap_row "$1" "$2"
	shown_views="$shown_views $3"
	shift 3
	tour_wait "$list_step" ui_query "$app" "views=$shown_views" "$@"
	[ "$list_step" = - ] || tour_screen "$list_step"
}
# tour_row_popup STEP ROW TEXT: taps the row showing ROW, takes the
# pop-up showing TEXT once it has come to its place, and closes it with
# the back key.
tour_row_popup() {
	[ "$tour" = 1 ] || return 0
	tap_row "$1" "$2"
	tour_wait "$1" shows "$3"
	"$hostctl" ui "$app" idle >/dev/null 2>&1 || true
	tour_screen "$1"
	"$hostctl" ui "$app" key back >/dev/null
	tour_wait "$1" hides "$3"
}
# go_back STEP: the back key; waits until the top screen has gone.
go_back() {
	[ "$tour" = 1 ] || return 0
	"$hostctl" ui "$app" key back >/dev/null || echo "the back key could not be pressed"
	shown_views=${shown_views% *}
	tour_wait "$1" views_are "$shown_views"
}
# press STEP TEXT: taps the button showing TEXT, waiting for a still screen.
press() {
	[ "$tour" = 1 ] || return 0
	if ui_query "$app" "at=$2@elm_button" >"$run_dir/tap.at"; then
		"$hostctl" ui $tap_opt "$app" tap $(cat "$run_dir/tap.at") >/dev/null
	else
		echo "screen \"$1\": no button \"$2\""
	fi
}
# The mini player shows the playing track's title; the program logs its
# icon's state after each playback change, the last one still when paused.
shows_title() { "$hostctl" ui "$app" dump 2>/dev/null | grep -qF "$1"; }
icon_stopped() {
	grep -a 'MINI_PLAYER\] ICON_ANIMATION \[' "$TN_HOST_ROOT/log/dlog.log" 2>/dev/null | tail -n 1 |
		grep -q 'ICON_ANIMATION \[0\]'
}
welcome_shown() { "$hostctl" ui "$app" dump 2>/dev/null | grep -q '"name": "TnWelcomeController"'; }
tour_step start-up
# A first run shows the welcome screen once the service has answered: the
# tour takes it and taps its button (the person's "Let's go").
if [ "$tour" = 1 ]; then
	i=0
	while [ "$i" -lt 100 ] && "$hostctl" ui "$app" dump 2>/dev/null | grep -q '"name": "TnInitcontroler"'; do
		i=$((i + 1))
		sleep 0.1
	done
	# Without a stored login it comes once the service asks for one, a
	# moment after the start screen has gone.
	[ "$stored_login" = 1 ] || tour_wait welcome welcome_shown
	if welcome_shown; then
		tour_step welcome
		"$hostctl" ui "$app" tap 180 300 >/dev/null || echo "the welcome screen's button could not be tapped"
	fi
fi

# Without a stored login the welcome screen's button leads to PIN pairing:
# "Not now" (no phone here) shows the pairing page and the code, which the
# tour approves on that page as a person would; the home screen follows.
if [ "$tour" = 1 ] && [ "$stored_login" = 0 ]; then
	i=0
	until "$hostctl" ui "$app" dump 2>/dev/null | grep -q '"view": "tunelox_pin_login_view"'; do
		i=$((i + 1))
		[ "$i" -gt 100 ] && break
		sleep 0.1
	done
	if [ "$i" -le 100 ]; then
		"$hostctl" ui "$app" idle >/dev/null 2>&1 || true
		"$hostctl" ui "$app" tap 180 288 >/dev/null || echo "the PIN screen's \"Not now\" could not be tapped"
		code=""
		i=0
		while [ -z "$code" ] && [ "$i" -lt 200 ]; do
			code=$("$hostctl" ui "$app" dump 2>/dev/null | sed -n 's/.*"elm.text.pin": "\([^"]*\)".*/\1/p' | head -n 1)
			i=$((i + 1))
			[ -n "$code" ] || sleep 0.1
		done
		if [ -n "$code" ]; then
			tour_step pin-code
			echo "pairing code $code: approved on the pairing page"
			backend_post /pair "code=$code&action=approve" >/dev/null || echo "the pairing page refused the code"
			i=0
			until [ "$("$hostctl" pref get com.tunelox.w-tunelox TQC/serviceState 2>/dev/null)" = 2 ] &&
				! "$hostctl" ui "$app" dump 2>/dev/null | grep -q '"view": "tunelox_pin_login_view"'; do
				i=$((i + 1))
				[ "$i" -gt 300 ] && { echo "the PIN login did not complete"; break; }
				sleep 0.1
			done
			tour_step paired
		else
			echo "the PIN screen showed no code"
		fi
	fi
fi

# The scripted session, as a client program of the service's package. The
# demo account is the backend's. Its lines are printed as they come; the
# tour takes its steps when the session reaches them.
status=0
out="$run_dir/session.out"
rm -f "$out" "$out.status"
(
	st=0
	TN_APP_ID=com.tunelox.w-tunelox.demo-session "$session" demo demo-pass 9>&- >"$out" 2>&1 || st=$?
	echo "$st" >"$out.status"
) &
session_pid=$!
printed=0
played=0
paused=0
print_new() {
	n=$(wc -l <"$out" 2>/dev/null || echo 0)
	if [ "$n" -gt "$printed" ]; then
		sed -n "$((printed + 1)),${n}p" "$out"
		printed=$n
	fi
}
until [ -s "$out.status" ]; do
	print_new
	if [ "$played" = 0 ] && grep -q '^  now playing: ' "$out" 2>/dev/null; then
		played=1
		print_new
		title=$(sed -n 's/^  now playing: \(.*\) - .*$/\1/p' "$out" | head -n 1)
		tour_wait play shows_title "$title"
		tour_step play
		# A person taps the mini player: the now-playing panel slides in.
		if [ "$tour" = 1 ]; then
			"$hostctl" ui "$app" tap 180 322 >/dev/null || echo "the mini player could not be tapped"
			tour_step now-playing
		fi
	fi
	if [ "$paused" = 0 ] && grep -q '^paused; session done' "$out" 2>/dev/null; then
		paused=1
		print_new
		tour_wait pause icon_stopped
		tour_step pause
	fi
	sleep 0.1
done
wait "$session_pid"
print_new
status=$(cat "$out.status")
if [ "$paused" = 0 ] && grep -q '^paused; session done' "$out"; then
	tour_wait pause icon_stopped
	tour_step pause
fi
# Home, a list opened from it, and back: the back key closes the
# now-playing panel, a tap on home's first entry opens its list (a server
# view), and the back key brings home again, the mini player still there.
list_shown() { "$hostctl" ui "$app" dump 2>/dev/null | grep -q '"view": "tunelox_dynamic_list_view"'; }
list_gone() { ! list_shown; }
panel_shown() { "$hostctl" ui "$app" dump 2>/dev/null | tr -d ' \n' | grep -q '"name":"play_view_layout","x":0,"y":0,'; }
panel_gone() { ! panel_shown; }
if [ "$tour" = 1 ]; then
	# The now-playing panel's control menu first (its left button), closed
	# again by the back key.
	if panel_shown; then
		if ui_query "$app" style=music/common >"$run_dir/tap.at"; then
			"$hostctl" ui "$app" tap $(cat "$run_dir/tap.at") >/dev/null
			tour_wait control-menu shows Shuffle
			"$hostctl" ui "$app" idle >/dev/null 2>&1 || true
			tour_screen control-menu
			"$hostctl" ui "$app" key back >/dev/null || echo "the back key could not be pressed"
			tour_wait control-menu hides Shuffle
		else
			echo "screen \"control-menu\": the now-playing view has no control menu button"
		fi
	fi
	! panel_shown || "$hostctl" ui "$app" key back >/dev/null || echo "the back key could not be pressed"
	tour_wait home panel_gone
	tour_step home
	"$hostctl" ui "$app" tap 180 145 >/dev/null || echo "home's first entry could not be tapped"
	tour_wait home-list list_shown
	# The view comes with its loading indicator; its rows once the page does.
	tour_wait home-list shows "Long Run"
	tour_step home-list
	"$hostctl" ui "$app" key back >/dev/null || echo "the back key could not be pressed"
	tour_wait home-back list_gone
	tour_step home-back
fi
# Each kind of list, opened from home as a person would and left with the
# back key: the library and its group lists (the playlists), a playlist's
# and an album's tracks; the browse page, its grid of tiles and the
# workout list; the server views: a list, a show's group list with
# pictures, its episodes and an episode's page, and a carousel.
if [ "$tour" = 1 ]; then
	tour_list library "Your Library" tunelox_library_view shows=Albums
	tour_list playlists Playlists tunelox_list_view "shows=Long Run"
	tour_list playlist "Long Run" tunelox_list_view "shows=Second Wind"
	go_back playlist
	go_back playlists
	tour_list - Albums tunelox_list_view "shows=Demo Album"
	tour_list album "Demo Album" tunelox_list_view "shows=Second Wind"
	go_back album
	go_back albums
	go_back library
	tour_list browse Browse tunelox_library_view shows=Genres
	tour_list browse-grid Featured tunelox_list_view has=circle.workout/1text.1icon
	go_back browse-grid
	tour_list workout Workout tunelox_list_view has=circle.workout/1text.1icon
	go_back workout
	go_back browse
	tour_list server-list "More to explore" tunelox_dynamic_list_view "shows=Your playlists"
	tour_list shows "Your shows" tunelox_dynamic_list_view "shows=Demo Talks"
	tour_list episodes "Demo Talks" tunelox_dynamic_list_view "shows=Second Episode"
	tour_list episode "Second Episode" tunelox_list_view "shows=More of the same."
	go_back episode
	go_back episodes
	go_back shows
	# The carousel's tiles fetch their pictures once shown; each names its
	# playlist only until its picture is there.
	tour_list carousel Moods tunelox_dynamic_list_view has=circle.workout/1text.1icon \
		"hides=Morning Mix" "hides=Quiet Hours"
	go_back carousel
	go_back server-list
fi
# The volume program, as the control menu's volume button opens it: the
# ring after one turn of the bezel.
if [ "$tour" = 1 ]; then
	volume=com.tunelox.w-tunelox.volume
	"$hostctl" launch "$volume" 9>&- >"$run_dir/volume-program.out" 2>&1
	i=0
	until "$hostctl" ui "$volume" dump >/dev/null 2>&1; do
		i=$((i + 1))
		[ "$i" -gt 300 ] && break
		sleep 0.1
	done
	"$hostctl" ui "$volume" rotary cw >/dev/null || echo "the bezel could not be turned"
	tour_step volume "$volume"
	"$hostctl" terminate "$volume" >/dev/null 2>&1 || true
fi
# Voice search: the home page's Search entry listens to a scripted phrase,
# shows what it heard and opens its result list from the demo backend.
if [ "$tour" = 1 ]; then
	"$hostctl" set stt.partial "night|night dr"
	"$hostctl" set stt.final "night drive"
	"$hostctl" set stt.spectrum 1500
	# On the home page (the back key first, while something covers it;
	# never on home itself, which it would leave) the bezel brings its
	# Search entry into view.
	i=0
	found=1
	# The tap opens the listening screen, whose level bars move while it
	# listens: it does not wait for a still screen.
	until tap_text Search "" --no-wait; do
		i=$((i + 1))
		[ "$i" -gt 30 ] && { echo "the Search entry could not be found"; found=0; break; }
		if home_on_top; then
			"$hostctl" ui "$app" rotary cw >/dev/null 2>&1 || true
		else
			"$hostctl" ui "$app" key back >/dev/null 2>&1 || true
		fi
	done
	if [ "$found" = 1 ]; then
		tour_wait voice-listening logged "voicedata->state == STT_STATE_VAL_LISTENING"
		tour_step voice-listening
		tap_text Done elm_button || echo "the voice search's Done could not be tapped"
		tour_wait voice-text shows_title '"elm.guide.text": "night drive"'
		tour_step voice-text
		tap_text Search elm_button || echo "the voice search's Search could not be tapped"
		tour_wait voice-results shows_title "Night Drive 1"
		tour_step voice-results
	fi
fi
# Search by keyboard: home again (the back key), the recorder's question
# left open, so the search page waits with its keyboard button; the
# keyboard's page takes a typed word, which the search page then shows.
# back_home: the back key until home is on top.
back_home() {
	i=0
	until home_on_top; do
		i=$((i + 1))
		[ "$i" -gt 10 ] && { echo "home did not come back"; return 0; }
		"$hostctl" ui "$app" key back >/dev/null 2>&1 || true
	done
}
if [ "$tour" = 1 ]; then
	back_home
	"$hostctl" set privacy.http://tizen.org/privilege/recorder ask
	waits=$(log_count "WAIT PERMISSION")
	keypads=$(log_count "keypad state show.")
	shown_views=tunelox_home_view
	tour_list - Search tunelox_voice_control_view shows=Keyboard
	tour_wait search-waiting logged_more "WAIT PERMISSION" "$waits"
	# Waiting for the answer, the page comes to rest (a spinner turning
	# out of sight would keep it drawing).
	"$hostctl" ui "$app" idle >/dev/null 2>&1 ||
		echo "screen \"search-waiting\": its state did not come (the page never rests)"
	tour_screen search-waiting
	# The keyboard's page never rests (its entry's cursor blinks): the
	# tap does not wait for a still screen.
	tap_opt=--no-wait
	press keyboard Keyboard
	tour_wait keyboard logged_more "keypad state show." "$keypads"
	tour_screen keyboard
	# The entry's cursor blinks: keys are not waited for.
	for k in n i g h t; do
		"$hostctl" ui --no-wait "$app" key "$k" >/dev/null
	done
	tour_wait keyboard-typed shows night
	tour_screen keyboard-typed
	"$hostctl" ui --no-wait "$app" key Return >/dev/null
	tour_wait keyboard-search shows_title '"elm.guide.text": "night"'
	tour_screen keyboard-search
	tap_opt=""
	back_home
	"$hostctl" set privacy.http://tizen.org/privilege/recorder allow
fi
# The settings, as the watch's settings application opens them, and their
# pages: offline use (with the notice its first switch shows, closed by
# the back key), the information page, and log out's question, answered
# by the back key.
settings=tunelox_setting_normal_view
if [ "$tour" = 1 ]; then
	"$hostctl" launch "$app" launch_view=mode_setting >/dev/null
	tour_wait settings ui_query "$app" "views=tunelox_home_view $settings" shows=Offline
	tour_screen settings
	tour_list settings-offline Offline "$settings" "shows=Offline mode"
	tour_row_popup settings-offline-notice "Offline mode" "In offline mode, only the music"
	go_back settings-offline
	tour_list settings-about Info tunelox_about_view "shows=Boost Software License"
	# The second licence page: its button lies below the first page's
	# text, which the bezel scrolls until the button is wholly in view
	# (the page's scroller ends at 280 px).
	i=0
	until ui_query "$app" "at=Next@elm_button" >"$run_dir/tap.at" &&
		[ "$(cut -d ' ' -f 2 "$run_dir/tap.at")" -le 240 ]; do
		i=$((i + 1))
		[ "$i" -gt 40 ] && { echo "screen \"settings-about-2\": no button \"Next\""; break; }
		"$hostctl" ui "$app" rotary cw >/dev/null 2>&1 || true
	done
	if [ "$i" -le 40 ]; then
		"$hostctl" ui "$app" tap $(cat "$run_dir/tap.at") >/dev/null ||
			echo "screen \"settings-about-2\": \"Next\" could not be tapped"
		shown_views="$shown_views tunelox_about_view"
		tour_wait settings-about-2 ui_query "$app" "views=$shown_views" "shows=SIL Open Font License"
		tour_screen settings-about-2
		go_back settings-about-2
	fi
	go_back settings-about
	tour_row_popup settings-log-out "Log out" "Log out of Tunelox?"
	back_home
fi
# Each kind of the pop-up program's pop-ups, launched with the extras the
# widget sends (only the package's programs may launch it): the premium
# notice, the headset offer, a play error and the sound policy's refusal.
popup=com.tunelox.w-tunelox.popup
popup_gone() { ! "$hostctl" apps | grep -q "^$popup .* running "; }
# tour_popup STEP SHOWN EXTRA...: the pop-up program launched with those
# extras, its screen taken once it shows SHOWN, then ended.
tour_popup() {
	[ "$tour" = 1 ] || return 0
	what=$1 text=$2
	shift 2
	"$session" --launch "$popup" "$@" 9>&- >>"$run_dir/popup-program.out" 2>&1 ||
		echo "screen \"$what\": the pop-up program could not be launched"
	tour_wait "$what" ui_query "$popup" "shows=$text"
	# Until the pop-up has come to its place.
	"$hostctl" ui "$popup" idle >/dev/null 2>&1 || true
	tour_screen "$what" "$popup"
	"$hostctl" terminate "$popup" >/dev/null 2>&1 || true
	tour_wait "$what" popup_gone
}
if [ "$tour" = 1 ]; then
	tour_popup popup-upgrade "Get Premium" playview=upgrade-popup
	tour_popup popup-headset "Connect using Bluetooth" playview=bt-headset-connection-popup
	tour_popup popup-play-error "Unable to play" playview=play-failed-error-popup errorType=7
fi
# The sound policy's refusal closes itself two seconds after the program
# made it: taken as soon as the program logs it made and it has come to
# its place (its screenshot and dump asked at once), and shown anew (at
# most three times) when a loaded machine's answers came after its end.
if [ "$tour" = 1 ]; then
	what=popup-sound-policy
	attempt=0
	while :; do
		attempt=$((attempt + 1))
		made=$(log_count "that's END")
		"$session" --launch "$popup" playview=sound-policy-error-popup 9>&- >>"$run_dir/popup-program.out" 2>&1 ||
			echo "screen \"$what\": the pop-up program could not be launched"
		tour_wait "$what" logged_more "that's END" "$made"
		"$hostctl" ui "$popup" idle >/dev/null 2>&1 || true
		"$hostctl" ui "$popup" screenshot "$tour_dir/$what.png" >"$run_dir/shot.out" 2>&1 &
		shot=$!
		"$hostctl" ui "$popup" dump >"$tour_dir/$what.json" 2>/dev/null || true
		shot_ok=0
		wait "$shot" && shot_ok=1
		if [ "$shot_ok" = 1 ] && grep -qF "Unable to play" "$tour_dir/$what.json"; then
			echo "screen \"$what\": $tour_dir/$what.png (dump $tour_dir/$what.json)"
			echo "$what $tour_dir/$what.png $tour_dir/$what.json" >>"$taken"
			break
		fi
		rm -f "$tour_dir/$what.png" "$tour_dir/$what.json"
		"$hostctl" terminate "$popup" >/dev/null 2>&1 || true
		tour_wait "$what" popup_gone
		[ "$attempt" -ge 3 ] && { echo "screen \"$what\": missed: it closed itself before this machine answered"; break; }
	done
	"$hostctl" terminate "$popup" >/dev/null 2>&1 || true
	tour_wait "$what" popup_gone
fi
# An error page: the main program and the service started anew without a
# connection (and the engine's backend out of reach), so the stored
# login fails: the page that asks to check the connection. The next run
# sets both again.
if [ "$tour" = 1 ]; then
	"$hostctl" terminate "$app" >/dev/null 2>&1 || true
	app_gone() { ! "$hostctl" apps | grep -q "^$app .* running "; }
	tour_wait error-page app_gone
	stop_service
	"$hostctl" set network.type none
	"$hostctl" set engine.backend 127.0.0.1:9
	"$hostctl" launch "$app" 9>&- >>"$run_dir/main-program.out" 2>&1
	# Two programs start anew and a login fails first: on a loaded
	# machine that outlasts a screen's usual 20 s.
	tour_limit=60
	tour_wait error-page ui_query "$app" "views=tunelox_error_view" "shows=Check your connection"
	tour_limit=20
	"$hostctl" ui "$app" idle >/dev/null 2>&1 || true
	tour_screen error-page
fi
if [ "$tour" = 1 ]; then
	echo "the tour's screens ($(wc -l <"$taken")):"
	while read -r name png json; do
		echo "  $name: $png (dump $json)"
	done <"$taken"
fi
if [ "$watch" != 0 ]; then
	if [ "$tour" = 0 ]; then
		echo "the watch's screen stays open: close its window to end"
		while "$hostctl" apps | grep -q "^$app .* running "; do
			sleep 0.5
		done
	fi
	stop_watch
fi

stop_service
trap 'kill "$backend_pid" 2>/dev/null || true' EXIT
echo "the service stopped; the end of its log ($TN_HOST_ROOT/log/dlog.log):"
# The log's colour codes only where a terminal shows them.
esc=$(printf '\033')
grep -a "TUNELOX" "$TN_HOST_ROOT/log/dlog.log" | tail -n 10 |
	if [ -t 1 ]; then cat; else sed "s/$esc\[[0-9;]*m//g"; fi
exit "$status"
