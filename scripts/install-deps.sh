#!/bin/sh
# Installs the Debian packages the project builds, runs and tests with.
# Quick and quiet when everything is already there.
set -eu
PACKAGES="cmake ninja-build g++ pkg-config clang libclang-rt-14-dev \
libefl-all-dev libglib2.0-dev libjson-glib-dev libcurl4-openssl-dev libssl-dev \
zlib1g-dev libsqlite3-dev libmsgpack-dev libmsgpack-cxx-dev libicu-dev libgtest-dev libbenchmark-dev \
python3 python3-msgpack openssl xvfb dbus gettext libedje-bin libpng-dev"

missing=""
for p in $PACKAGES; do
	status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
	case "$status" in
	*"install ok installed"*) ;;
	*) missing="$missing $p" ;;
	esac
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
