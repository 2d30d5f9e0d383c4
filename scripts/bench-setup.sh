#!/usr/bin/env bash
# Installs what the benchmarks compare with and only that: ripgrep (rg), the
# tool a user would otherwise type to list a page's links, and valgrind,
# which counts the scanner's work. Only what is missing, so that a second
# run costs a dpkg query; the tests never need them.
set -euo pipefail

packages=(ripgrep valgrind curl)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bench-setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
