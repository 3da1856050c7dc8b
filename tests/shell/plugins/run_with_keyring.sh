#!/usr/bin/env bash
# Runs the credential store tests against a real gnome-keyring-daemon on a private session bus,
# in a throwaway home, so that no keyring of the user is read or changed. Everything is under a
# time limit: a daemon that wants to prompt must fail the test, not hang it.
set -euo pipefail
binary=$1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# Without a bus every operation must fail with an error.
DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" VELLOMAR_TEST_NO_BUS=1 \
  timeout -k 5 30 "$binary" --gtest_filter='NoSecretService.*'

# The daemon is started unlocked before the tests: left to D-Bus activation it would try to prompt
# for a password. Its output goes to a file so that, should it outlive the bus, it holds no pipe
# of the test runner open.
VELLOMAR_TEST_KEYRING=1 timeout -k 5 90 dbus-run-session -- bash -c '
  set -e
  printf pw | timeout 20 gnome-keyring-daemon --unlock --components=secrets >"$HOME/keyring.out" 2>&1
  exec "$1" --gtest_filter="Keyring.*"
' keyring "$binary"
