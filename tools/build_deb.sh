#!/usr/bin/env bash
# Builds the Debian package build-deb/tessarn_<version>_<arch>.deb with the
# standard tools, from a clean copy of the sources (never a build tree), for
# this machine or, cross-built, for arm64 (tools/setup_arm64.sh); and
# checks it the way Debian and the desktops do: lintian with no error or
# warning, desktop-file-validate, appstreamcli validate --pedantic, and the
# manual page rendered by man without a warning.
#   tools/build_deb.sh [OUTPUT_DIRECTORY [arm64]]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-deb}"
arch="${2:-}"
build=(dpkg-buildpackage -us -uc -b)
if [ "$arch" = arm64 ]; then
  "$top/tools/setup_arm64.sh"
  # Debian's liballegro4-dev is for one architecture at a time, so the build
  # dependencies are not checked: the machine's own package gives the
  # headers, packaging/linux/arm64/allegro.pc names the arm64 library.
  # The package has no tests of its own to run (tools/test.sh runs them).
  build+=(-a arm64 -d -Pcross,nocheck)
  export DEB_BUILD_OPTIONS=nocheck
  export PKG_CONFIG_PATH="$top/packaging/linux/arm64"
  export CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++
elif [ -n "$arch" ]; then
  echo "build_deb: builds for this machine or for arm64, not $arch" >&2
  exit 1
else
  "$top/tools/setup.sh"
fi

rm -rf "$out"
mkdir -p "$out/source"
out="$(cd "$out" && pwd)"
tar -C "$top" --exclude='./build*' --exclude=./.git --exclude=./tests/e2e/web/node_modules -cf - . |
  tar -C "$out/source" -xf -

echo "== the Debian package"
(cd "$out/source" && "${build[@]}" >"$out/build.log" 2>&1) ||
  { tail -n 40 "$out/build.log" >&2; exit 1; }
deb="$(ls "$out"/tessarn_*.deb)"

echo "== lintian, desktop-file-validate, appstreamcli, man"
lintian --fail-on error,warning "$out"/tessarn_*.changes
desktop-file-validate "$top/packaging/linux/tessarn.desktop"
appstreamcli validate --pedantic --no-net "$top"/packaging/linux/*.metainfo.xml
man_warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$top/packaging/linux/tessarn.6" 2>&1 >/dev/null)"
if [ -n "$man_warnings" ]; then
  echo "$man_warnings" >&2
  exit 1
fi
echo "$deb"
