#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again:
# apt-get skips what is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6sql6-sqlite libqt6opengl6-dev
  libcurl4-openssl-dev libpugixml-dev libgmime-3.0-dev
  xvfb xauth dbus-x11 at-spi2-core fonts-dejavu-core
  python3 curl xdg-utils
  libcpp-httplib-dev libsqlite3-dev sqlite3 python3-doc
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
