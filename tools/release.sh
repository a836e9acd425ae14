#!/usr/bin/env bash
# Makes a release of the last commit in dist/: the source archive, the
# Debian packages for amd64 and arm64, the Windows zip and installer, the
# web page's zip, the list of the tools that built them, and SHA256SUMS. Every artifact is built
# from the source archive itself, and is the same, byte for byte, whoever
# runs this, wherever and whenever, whatever their git settings: every time
# is the last commit's (SOURCE_DATE_EPOCH), archives are sorted with fixed
# owners and modes, no build path reaches a binary, the Windows executable
# carries no time stamp, and the installer's codes are fixed. It removes a
# folder of an earlier release only: one it made, which carries its mark.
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

# One commit for the archive, its version and its time.
commit="$(git -C "$top" rev-parse --verify HEAD^{commit})"
version="$(git -C "$top" show "$commit:CMakeLists.txt" | sed -n 's/^project(tessarn VERSION \([0-9.]*\).*/\1/p')"
name="tessarn-$version"
SOURCE_DATE_EPOCH="$(git -C "$top" log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "release: uncommitted changes are not in the release, which is of the last commit"
fi

# A folder this script made carries this file, and only such a folder, or
# an empty one, is removed to make it again.
mark=".tessarn-release"
make_afresh() {
  if [ -e "$1" ] && [ ! -e "$1/$mark" ] && [ -n "$(ls -A "$1" 2>/dev/null || echo other)" ]; then
    echo "release: $1 is not a folder an earlier release made; move it away or name another" >&2
    exit 1
  fi
  rm -rf "$1"
  mkdir -p "$1"
  touch "$1/$mark"
}
work="$top/build-release"
make_afresh "$work"
make_afresh "$dist"
dist="$(cd "$dist" && pwd)"

echo "== $name.tar.gz"
# The archive does not hang on the settings of whoever makes it: the umask
# git gives its members, and any line-end conversion or attributes of theirs.
git -C "$top" -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null \
  archive --format=tar --prefix="$name/" "$commit" | gzip -9 --no-name >"$dist/$name.tar.gz"
tar -C "$work" -xzf "$dist/$name.tar.gz"
source="$work/$name"

echo "== the Debian packages"
"$source/tools/build_deb.sh" "$work/deb-amd64" >/dev/null
"$source/tools/build_deb.sh" "$work/deb-arm64" arm64 >/dev/null
cp "$work/deb-amd64/tessarn_${version}_amd64.deb" "$work/deb-arm64/tessarn_${version}_arm64.deb" "$dist/"

echo "== the Windows zip and installer"
"$source/tools/build_windows.sh" "$work/windows" -DTESSARN_TESTS=OFF >/dev/null
cp "$work/windows/game/$name-win64.zip" "$work/windows/game/$name-win64.msi" "$dist/"

echo "== the web page's zip"
"$source/tools/build_web.sh" "$work/web" -DTESSARN_TESTS=OFF >/dev/null
cp "$work/web/game/$name-web.zip" "$dist/"

echo "== the tools that built them"
"$source/tools/buildinfo.sh" "$name" "$commit" >"$dist/$name.buildinfo"

(cd "$dist" && sha256sum -- *.tar.gz *.deb *.zip *.msi *.buildinfo >SHA256SUMS)
echo "== $dist"
cat "$dist/SHA256SUMS"
