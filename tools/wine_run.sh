#!/usr/bin/env bash
# Runs a Windows program under Debian's 64-bit Wine, quietly, in a Wine prefix
# of its own (WINEPREFIX, by default one beside this checkout's build trees)
# so the user's own is never touched. The program's exit status is this
# script's.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$top/build-windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The 64-bit loader itself: Debian's wine wrapper would ask for 32-bit Wine.
export WINELOADER="${WINELOADER:-/usr/lib/wine/wine64}"
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  "$WINELOADER" wineboot --init >/dev/null 2>&1 || true
fi
exec "$WINELOADER" "$@"
