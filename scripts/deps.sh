#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are
# missing. Safe to run again; runs apt-get only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  qt6-base-dev libboost-regex-dev libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon libglib2.0-bin libcli11-dev
  fonts-dejavu-core desktop-file-utils xvfb xauth
  dpkg-dev file  # cpack -G DEB computes the package's dependencies with them
  parchive par2 cksfv rhash
  7zip zip unar libarchive-tools  # splits made by 7zz and zip; RAR volumes checked by lsar and bsdtar
  strace  # a CLI test watches the syncs of a cache write through it
  clang-format clang-tidy python3
  libqt6svg6  # the SVG icons of the tool bar and the program
  # The desktop program's conventions: a window manager for the focus tests (and xprop to
  # see it up), the folder handler query, the metainfo check, the translation template.
  openbox x11-utils xdg-utils appstream qt6-l10n-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # A fresh Debian installed with a root password has no sudo.
  command -v sudo >/dev/null || { echo "Run as root, or install sudo, to install them." >&2; exit 1; }
  sudo=(sudo)
fi
# A mirror can fail for a moment; try each step a few times before giving up.
retry() {
  local attempt
  for attempt in 1 2 3; do
    "$@" && return 0
    echo "apt-get failed (attempt $attempt); trying again" >&2
    sleep $((attempt * 5))
  done
  return 1
}
retry "${sudo[@]}" apt-get update -qq
retry "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
