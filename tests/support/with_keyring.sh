#!/bin/sh
# Runs a command with a throwaway home, on a private session bus with an unlocked
# gnome-keyring, so that credential store tests never touch the user's own keyring:
#   with_keyring.sh COMMAND [ARG...]
# Everything that needs a Secret Service runs under it: the keyring tests of the credential store
# and of the settings commands, and the page's window tests (npm run e2e in ui/).
# Listing a test binary's tests needs no keyring.
set -eu
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

home=$(mktemp -d -t vellomar-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
# The daemon puts its control socket under XDG_RUNTIME_DIR, which must exist first.
mkdir -m 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/share" \
XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
# A daemon of the caller's session must not be found through its control socket.
unset GNOME_KEYRING_CONTROL

# Without an explicit unlocked daemon the bus would start one that tries to prompt. It runs in
# the foreground so that it can be stopped before its home is removed.
status=0
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "with_keyring.sh: the keyring daemon did not start" >&2
      kill "$daemon" 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null || true
  exit "$status"' sh "$@" || status=$?
exit "$status"
