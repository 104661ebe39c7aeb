#!/bin/sh
# Installs what is needed, builds the programs, installs them into a host
# root and runs the system there, on the host layer's built-in defaults.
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
export LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
hostctl="$prefix/bin/hostctl"
mkdir -p "$TN_HOST_ROOT"
"$hostctl" install "$prefix/share/tunelox/apps.manifest" "$prefix"
echo "host root: $TN_HOST_ROOT"
"$hostctl" apps
"$hostctl" state
