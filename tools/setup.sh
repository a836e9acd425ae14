#!/usr/bin/env bash
# Installs, from Debian's packages and only when missing, everything that
# building, running and testing Tessarn need; and the packages named as
# arguments, without what they recommend (tools/setup_arm64.sh names its own).
# Then the browser tests' driver, puppeteer-core, and Lighthouse, for the
# page's figures, from the npm registry, at the versions their lockfiles
# pin.
#   tools/setup.sh [PACKAGE...]
# With --play, only what building and starting the game needs: a player's.
#   tools/setup.sh --play
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

player_packages=(g++ cmake make pkg-config liballegro4-dev)
if [ "${1:-}" = --play ]; then
  player=true
  shift
else
  player=false
fi

packages=(
  g++ cmake make pkg-config          # the build
  liballegro4-dev                    # the game library
  libgtest-dev libbenchmark-dev      # unit tests and benchmarks
  clang libclang-rt-14-dev valgrind  # sanitizer build, fuzzing, memory checks
  xvfb                               # a real window without a monitor
  python3 python3-xlib               # the end-to-end driver: keys through XTEST, looks
  fusefat bindfs dosfstools          # the record saved on a FAT image and a chmod-deny mount
  wixl msitools python3-olefile     # the Windows installer, made and pinned
  patch                              # the library's source, mended
  dpkg-dev debhelper lintian         # the Debian package
  desktop-file-utils appstream man-db  # what desktops and man read, checked
  emscripten                         # the game for the browser
)
# Node and npm from Debian, where the machine has none of its own.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
# The game for Windows, and Wine to test it, where Wine runs x86-64 programs.
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  packages+=(g++-mingw-w64-x86-64 wine64)
fi
# Installed without what they recommend, which is a great many tools the
# tests have no use for.
lean_packages=(
  autopkgtest                        # Debian's test of the installed package
  diffoscope-minimal                 # shows where two releases differ
  chromium firefox-esr webkit2gtk-driver  # the browser engines the web page is tested in
  "$@"
)

missing_from() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
if $player; then
  packages=("${player_packages[@]}")
  lean_packages=()
fi
mapfile -t missing < <(missing_from "${packages[@]}")
mapfile -t missing_lean < <(missing_from "${lean_packages[@]+"${lean_packages[@]}"}")

# The npm packages of a folder, installed again only when its lockfile
# changed; a player has no use for them.
install_npm_folder() {
  local folder="$1" what="$2"
  if ! cmp -s "$folder/package-lock.json" "$folder/node_modules/.tessarn-lock" 2>/dev/null; then
    echo "setup: installing $what"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$folder/package-lock.json" "$folder/node_modules/.tessarn-lock"
  fi
}
install_driver() {
  $player && return 0
  install_npm_folder "$top/tests/e2e/web" "the browser driver's packages"
  install_npm_folder "$top/tools/lighthouse" "Lighthouse"
}

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ]; then
  install_driver
  exit 0
fi

echo "setup: installing ${missing[*]} ${missing_lean[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "setup: missing packages; as root, run: apt-get install -y ${missing[*]} ${missing_lean[*]}"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${apt_get[@]}" install -y -qq "${missing[@]}"
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing_lean[@]}"
fi
install_driver
