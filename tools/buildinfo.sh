#!/usr/bin/env bash
# Lists, in the manner of a Debian .buildinfo file, what a release was made
# from and the tools that built it, each with the version Debian installed.
#   tools/buildinfo.sh NAME COMMIT
set -euo pipefail
name=$1 commit=$2

tools=(
  gcc-12 g++-12 binutils cmake make pkgconf    # the game and its tests
  gcc-12-aarch64-linux-gnu g++-12-aarch64-linux-gnu binutils-aarch64-linux-gnu  # arm64
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # Windows
  liballegro4-dev liballegro4.4:arm64          # the game library
  dpkg dpkg-dev debhelper                      # the Debian packages
  wixl msitools python3 python3-olefile        # the installer
  wine64                                       # the Windows build's art tool
  qemu-user-static                             # the arm64 build's art tool
  emscripten clang-14 lld-14 binaryen nodejs   # the web page, and its art tool
  git gzip tar                                 # the archives
)

echo "Format: 1.0"
echo "Source: ${name%-*}"
echo "Version: ${name##*-}"
echo "Commit: $commit"
echo "Build-Architecture: $(dpkg --print-architecture)"
echo "Build-Tools:"
# A package installed for two architectures has one version.
for tool in "${tools[@]}"; do
  version="$(dpkg-query -W -f='${db:Status-Abbrev}${Version}\n' "$tool" 2>/dev/null | sed -n 's/^ii *//p' | sort -u)"
  echo " $tool (= ${version:-not installed})"
done
