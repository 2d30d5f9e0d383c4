#!/usr/bin/env bash
# Installs the Debian packages that building and testing Ardvane needs, and
# only those that are missing, so that a second run costs a dpkg query.
#   scripts/setup.sh            what building and testing needs
#   scripts/setup.sh PACKAGE... those packages instead (make bench: what the
#                               benchmarks compare with; the tests never need them)
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgtest-dev libgmock-dev
  clang-format openssl ca-certificates curl fonts-dejavu-core locales
  xvfb python3-xlib desktop-file-utils qt6-qpa-plugins
  clang libclang-rt-14-dev python3-html5lib
)
if [ $# -gt 0 ]; then
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
