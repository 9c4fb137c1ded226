#!/bin/sh
# Runs one test program in a D-Bus session of its own with an unlocked keyring (the
# Secret Service of gnome-keyring) in a temporary home, so the tests use a real desktop
# keychain and never the user's. The keyring ends with the test. Without those tools the
# program runs as it is, and the keychain is simply missing.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1 \
   || ! command -v dbus-send >/dev/null 2>&1; then
  exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run"
chmod 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  dbus-run-session -- sh -c '
    printf "kelvra-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    i=0
    while [ $i -lt 200 ]; do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
           org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
        break
      fi
      i=$((i + 1))
      sleep 0.05
    done
    "$@"
    status=$?
    kill "$keyring" 2>/dev/null
    wait "$keyring" 2>/dev/null
    exit $status' sh "$@"
