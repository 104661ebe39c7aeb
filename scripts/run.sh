#!/bin/sh
# Installs what is needed, builds the programs, installs them into a host
# root and runs the system there on the host layer's built-in defaults:
# the service starts, publishes its state, and stops.
# The host root is $TN_HOST_ROOT (default ~/.local/share/tunelox-host).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=OFF \
	-DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$jobs"
prefix="$PWD/build-run/stage"
cmake --install build-run --prefix "$prefix" >/dev/null

export TN_HOST_ROOT="${TN_HOST_ROOT:-$HOME/.local/share/tunelox-host}"
hostctl="$prefix/bin/hostctl"
service=com.tunelox.w-tunelox.server
mkdir -p "$TN_HOST_ROOT"
"$hostctl" install "$prefix/share/tunelox/apps.manifest" "$prefix"
echo "host root: $TN_HOST_ROOT"

running() { "$hostctl" apps | grep -q "^$service .* running "; }
"$hostctl" launch "$service"
i=0
until running && "$hostctl" pref get com.tunelox.w-tunelox TQC/serviceState >/dev/null 2>&1; do
	i=$((i + 1))
	[ "$i" -gt 100 ] && { echo "the service did not start"; exit 1; }
	sleep 0.1
done
"$hostctl" apps
printf 'mode: %s\n' "$("$hostctl" pref get com.tunelox.w-tunelox mode)"
printf 'service state: %s\n' "$("$hostctl" pref get com.tunelox.w-tunelox TQC/serviceState)"

"$hostctl" terminate "$service"
i=0
while running; do
	i=$((i + 1))
	[ "$i" -gt 100 ] && { echo "the service did not stop"; exit 1; }
	sleep 0.1
done
echo "the service stopped; its log:"
grep -a "TUNELOX" "$TN_HOST_ROOT/log/dlog.log" | tail -n 15
