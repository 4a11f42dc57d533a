#!/usr/bin/env bash
# One command for a fresh Debian 12 machine: installs what is missing, builds, runs every test.
# Tests run headless (offscreen) in throw-away home folders and talk only to servers they start
# themselves on 127.0.0.1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "${QM_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
ctest --output-on-failure --timeout 600 "$@"
