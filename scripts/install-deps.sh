#!/usr/bin/env bash
# Installs, idempotently, everything the suite needs to build, test and run.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6test6 qt6-tools-dev-tools
  libgl-dev
  libfuse3-dev fuse3
  dbus dbus-x11
  xvfb xauth x11-utils imagemagick
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev
  fonts-noto-cjk fonts-dejavu-core
  xdg-utils
  dpkg-dev desktop-file-utils lintian librsvg2-bin man-db
  ccache
  samba smbclient libsmbclient-dev libnss-wrapper libuid-wrapper libsocket-wrapper
  prometheus-cpp-dev prometheus
  qt6-translations-l10n appstream
  zsh fish
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
