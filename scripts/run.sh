#!/usr/bin/env bash
# Opens the window; without a display says so instead of letting Qt abort.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "ardvane: no display found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run it from a desktop session, or try the command-line scanner: build/bin/ardvane-scan --help" >&2
  exit 1
fi
exec build/bin/ardvane "$@"
