#!/bin/sh
# Installs what is needed, builds the programs, installs them into a stage
# prefix and runs the system's main job there (scripts/demo.sh): the demo
# backend, the service and a scripted client session.
# The host root is $TN_HOST_ROOT (default ~/.local/share/tunelox-host).
set -eu
usage() {
	cat <<-EOF
	usage: $0 [--help]
	Installs what is needed, builds the programs into build-run, installs them
	into build-run/stage and runs the system's main job there (scripts/demo.sh).
	The host root is \$TN_HOST_ROOT (default ~/.local/share/tunelox-host).
	EOF
}
. "$(dirname "$0")/usage.sh"
only_help "$@"
cd "$(dirname "$0")/.."
export TN_HOST_ROOT="${TN_HOST_ROOT:-$HOME/.local/share/tunelox-host}"
# Taken before the build: a second run would otherwise reinstall the
# programs the first one runs.
. ./scripts/host-root-lock.sh
host_root_lock
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=OFF \
	-DTN_BUILD_FUZZERS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$jobs"
prefix="$PWD/build-run/stage"
cmake --install build-run --prefix "$prefix" >/dev/null

exec ./scripts/demo.sh "$prefix"
