#!/usr/bin/env bash
# Opens the window; without a display says so instead of letting Qt abort.
set -euo pipefail
cd "$(dirname "$0")/.."

# True when a display server answers: a local X display (":N") has its socket
# in /tmp/.X11-unix, a Wayland one in XDG_RUNTIME_DIR; a remote X display
# (ssh -X) is trusted as it is.
display_found() {
  if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
    return 0
  fi
  case "${DISPLAY:-}" in
    "") return 1 ;;
    :*) local n=${DISPLAY#:}; [ -S "/tmp/.X11-unix/X${n%%.*}" ] ;;
    *) return 0 ;;
  esac
}

case "${QT_QPA_PLATFORM:-}" in
  "" | xcb* | wayland*)
    if ! display_found; then
      echo "ardvane: no display found (DISPLAY='${DISPLAY:-}', WAYLAND_DISPLAY='${WAYLAND_DISPLAY:-}')." >&2
      echo "Run it from a desktop session, or try the command-line scanner: build/bin/ardvane-scan --help" >&2
      exit 1
    fi ;;
esac
exec build/bin/ardvane "$@"
