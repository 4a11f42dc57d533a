#!/bin/sh
# Runs a test program (the arguments) inside a D-Bus session of its own that has an unlocked
# keyring daemon on it, so the program's keyring calls reach a real Secret Service and never the
# user's. The bus activates no services: what is not started here is not there. Both daemons
# are stopped by their process ids at the end; the exit status is the test program's.
set -eu

for tool in dbus-daemon dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with-secret-service: $tool is not installed" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-secrets-XXXXXX")
buspid=
keyringpid=
cleanup() {
  [ -n "$keyringpid" ] && kill "$keyringpid" 2>/dev/null && wait "$keyringpid" 2>/dev/null || true
  [ -n "$buspid" ] && kill "$buspid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"

cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$root/bus.conf" --fork --nopidfile --print-address=1 --print-pid=1 >"$root/bus.txt"
buspid=$(sed -n 2p "$root/bus.txt")
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$root/bus.txt")
export DBUS_SESSION_BUS_ADDRESS

# An empty line as the login password: the daemon creates the login keyring and unlocks it.
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$root/keyring.log" 2>&1 &
keyringpid=$!

tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ "$tries" -ge 200 ] || ! kill -0 "$keyringpid" 2>/dev/null; then
    echo "with-secret-service: the keyring daemon did not come up" >&2
    cat "$root/keyring.log" >&2
    exit 1
  fi
  sleep 0.05
done

export QM_TEST_KEYRING_PID="$keyringpid"
status=0
"$@" || status=$?
exit "$status"
