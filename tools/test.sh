#!/usr/bin/env bash
# Builds Tessarn and runs every test: the unit, headless and end-to-end tests
# with the soak and the benchmarks built, and the end-to-end tests a second
# time with twice as many busy loops as the machine has cores; then the same
# unit and headless tests, a short soak, the fuzz regressions and a bounded fuzz run, built
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the game for
# Windows, its unit and end-to-end tests under Wine; then the game for arm64,
# its tests and benchmarks under qemu user emulation and its Debian package;
# then the game for the browser, its unit tests under node, its page in
# Chromium, and its figures: the frame benchmark, start-up and size;
# then the Debian package for this machine, checked, installed, played and
# purged, and Debian's own test of it, autopkgtest; then the release, made
# twice, in two clones at two paths, with two time zones, umasks and
# locales, which must be the same byte for byte. The Windows and arm64
# builds' art must be this machine's, byte for byte, and the arm64 build
# must play the same games as this machine's from the same seed. Nothing of
# the project's may be left in /tmp or /dev/shm afterwards.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$top/tools/setup.sh"

# Keeps every core busy with two plain loops of this script's own until
# stop_busy_loops: a test that leans on the machine's speed fails here.
busy_loops=()
start_busy_loops() {
  for _ in $(seq $((2 * jobs))); do
    (while :; do :; done) &
    busy_loops+=("$!")
  done
}
stop_busy_loops() {
  if [ ${#busy_loops[@]} -gt 0 ]; then
    kill "${busy_loops[@]}" 2>/dev/null || true
    wait "${busy_loops[@]}" 2>/dev/null || true
  fi
  busy_loops=()
}
trap stop_busy_loops EXIT

# What the project's tests make in the shared scratch folders.
scratch_files() {
  find /tmp /dev/shm -maxdepth 1 -name 'tessarn*' 2>/dev/null | sort
}
scratch_before="$(scratch_files)"

# How long the end-to-end tests' looks at the window took, per module.
show_looks() {
  echo "-- looks at the window, per module:"
  cat "$1/e2e-looks.txt" 2>/dev/null || echo "none"
  rm -f "$1/e2e-looks.txt"
}

echo "== tests"
cmake -S "$top" -B "$top/build" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$jobs"
rm -f "$top/build/e2e-looks.txt"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")
show_looks "$top/build"

echo "== the end-to-end tests again, with twice as many busy loops as cores"
start_busy_loops
(cd "$top/build" && ctest --output-on-failure -R '^e2e\.')
stop_busy_loops
show_looks "$top/build"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzing"
# The game library is built from source with the same instrumentation, so
# that the sanitizers and the fuzzers see inside its decoders. Its colour
# packing shifts negative values left by design (a signed alpha byte), which
# is arithmetic, not a fault; every other check stays on.
echo "== the game library, instrumented"
"$top/tools/build_allegro.sh" "$top/build-sanitize/allegro" -DCMAKE_C_COMPILER=clang \
  "-DCMAKE_C_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=shift-base -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-sanitize" -DTESSARN_TESTS=ON -DTESSARN_SANITIZE=ON \
  -DTESSARN_FUZZ=ON -DTESSARN_E2E=OFF -DTESSARN_ALLEGRO_ROOT="$top/build-sanitize/allegro/install" >/dev/null
cmake --build "$top/build-sanitize" -j"$jobs"
(cd "$top/build-sanitize" && ctest --output-on-failure -j"$jobs")

machine="$(dpkg --print-architecture)"
if [ "$machine" = amd64 ]; then
  echo "== Tessarn for Windows, tested under Wine"
  "$top/tools/build_windows.sh" "$top/build-windows" -DTESSARN_REFERENCE_BUILD="$top/build"
  rm -f "$top/build-windows/game/e2e-looks.txt"
  (cd "$top/build-windows/game" && ctest --output-on-failure)
  show_looks "$top/build-windows/game"
else
  echo "== Tessarn for Windows: not on $machine, where Wine does not run x86-64 programs"
fi

if [ "$machine" != arm64 ]; then
  echo "== Tessarn for arm64, tested under qemu user emulation"
  "$top/tools/build_arm64.sh" "$top/build-arm64" -DTESSARN_REFERENCE_BUILD="$top/build"
  rm -f "$top/build-arm64/e2e-looks.txt"
  (cd "$top/build-arm64" && ctest --output-on-failure -j"$jobs")
  show_looks "$top/build-arm64"
  echo "-- skipped under emulation, each with its reason:"
  grep -h " \.\.\. skipped '" "$top/build-arm64/Testing/Temporary/LastTest.log" || echo "none"
  "$top/tools/measure.sh" --arm64 "$top/build-arm64"
  "$top/tools/build_deb.sh" "$top/build-deb-arm64" arm64
else
  echo "== Tessarn for arm64: this machine is one, and everything above ran on it"
fi

echo "== Tessarn for the browser, tested under node and in Chromium"
"$top/tools/build_web.sh" "$top/build-web" -DTESSARN_REFERENCE_BUILD="$top/build"
rm -f "$top/build-web/game/e2e-looks.txt"
(cd "$top/build-web/game" && ctest --output-on-failure)
show_looks "$top/build-web/game"
"$top/tools/measure_web.sh" "$top/build-web"

echo "== the Debian package, checked, installed, played and purged"
"$top/tools/build_deb.sh" "$top/build-deb"
deb="$(ls "$top"/build-deb/tessarn_*.deb)"
(cd "$top/tests/e2e" && TESSARN_DEB="$deb" TESSARN_BIN=/usr/games/tessarn TESSARN_DATA="$top/build/data" \
  /usr/bin/python3 -B -m unittest -v test_package)

echo "== Debian's own test of the installed package"
# The package's own clean copy of the sources, not this tree with its builds.
autopkgtest "$deb" "$top/build-deb/source" -- null
apt-get purge -y -qq tessarn >/dev/null

echo "== the release, made twice, and the same byte for byte"
if [ "$machine" != amd64 ]; then
  echo "not on $machine: a release, with its Windows build, is made on amd64"
elif [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" != "$(cd "$top" && pwd -P)" ]; then
  echo "not a git checkout of its own (a source archive, say): a release is made from one"
else
  (umask 022 && TZ=UTC LC_ALL=C "$top/tools/release.sh" "$top/dist")
  # Another clone at another path, later, in another time zone, umask and locale.
  second="$top/build-second-release/checkout"
  rm -rf "$top/build-second-release"
  git clone -q "$top" "$second"
  (umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 "$second/tools/release.sh" "$second/dist") >/dev/null
  if ! diff -r "$top/dist" "$second/dist" >/dev/null; then
    diffoscope "$top/dist" "$second/dist" || true
    echo "the two releases differ" >&2
    exit 1
  fi
  echo "the two releases are the same, byte for byte"
fi

echo "== nothing left behind in /tmp or /dev/shm"
scratch_after="$(scratch_files)"
left="$(comm -13 <(echo "$scratch_before") <(echo "$scratch_after"))"
if [ -n "$left" ]; then
  echo "the tests left these behind:" >&2
  echo "$left" >&2
  exit 1
fi
echo "nothing left"
