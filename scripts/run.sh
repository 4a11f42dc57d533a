#!/usr/bin/env bash
# One command for a fresh Debian 12 machine: installs what is missing, builds, starts a local
# search service on the program's default address and runs the program. The service stops
# when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

port=${QM_SERVICE_PORT:-47731}
service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
  echo "A search service already answers on 127.0.0.1:$port; using it."
else
  # The companion service indexes its default corpus on first start (a few seconds), then serves.
  index_dir="${XDG_DATA_HOME:-$HOME/.local/share}/quillmoor/search"
  QUILLMOOR_SEARCH_SERVICE="$build/service/quillmoor-search-service" \
    "$root/service/run-service.sh" "$index_dir" --port "$port" &
  service_pid=$!
  for _ in $(seq 600); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && break
    kill -0 "$service_pid" 2>/dev/null || { echo "The search service did not start." >&2; exit 1; }
    sleep 0.2
  done
fi

# Publish the windows to assistive technology whenever an accessibility bus is there.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# As root (the usual case in containers) the browser engine's sandbox cannot start.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; running under a virtual X server."
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/quillmoor"
else
  "$build/quillmoor"
fi
