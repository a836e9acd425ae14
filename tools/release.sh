#!/usr/bin/env bash
# Makes a release of the last commit in dist/: the source archive, the
# Debian packages for amd64 and arm64, the Windows zip and installer, and
# SHA256SUMS. Every artifact is built from the source archive itself, and is
# the same, byte for byte, whoever runs this, wherever and whenever: every
# time is the last commit's (SOURCE_DATE_EPOCH), archives are sorted with
# fixed owners and modes, no build path reaches a binary, the Windows
# executable carries no time stamp, and the installer's codes are fixed.
#   tools/release.sh [DIST_DIRECTORY]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
dist="${1:-$top/dist}"
if [ "$(dpkg --print-architecture)" != amd64 ]; then
  echo "release: made on amd64, where the Windows build's tools run under Wine" >&2
  exit 1
fi
"$top/tools/setup_arm64.sh"

# Whatever the shell that runs this has set.
export TZ=UTC LC_ALL=C.UTF-8
umask 022

version="$(sed -n 's/^project(tessarn VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
name="tessarn-$version"
SOURCE_DATE_EPOCH="$(git -C "$top" log -1 --format=%ct)"
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "release: uncommitted changes are not in the release, which is of the last commit"
fi

work="$top/build-release"
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
dist="$(cd "$dist" && pwd)"

echo "== $name.tar.gz"
git -C "$top" archive --format=tar --prefix="$name/" HEAD | gzip -9 --no-name >"$dist/$name.tar.gz"
tar -C "$work" -xzf "$dist/$name.tar.gz"
source="$work/$name"

echo "== the Debian packages"
"$source/tools/build_deb.sh" "$work/deb-amd64" >/dev/null
"$source/tools/build_deb.sh" "$work/deb-arm64" arm64 >/dev/null
cp "$work/deb-amd64/tessarn_${version}_amd64.deb" "$work/deb-arm64/tessarn_${version}_arm64.deb" "$dist/"

echo "== the Windows zip and installer"
"$source/tools/build_windows.sh" "$work/windows" -DTESSARN_TESTS=OFF >/dev/null
cp "$work/windows/game/$name-win64.zip" "$work/windows/game/$name-win64.msi" "$dist/"

(cd "$dist" && sha256sum -- *.tar.gz *.deb *.zip *.msi >SHA256SUMS)
echo "== $dist"
cat "$dist/SHA256SUMS"
