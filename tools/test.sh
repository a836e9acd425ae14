#!/usr/bin/env bash
# Builds Tessarn and runs every test: the unit, headless and end-to-end tests
# with the soak and the benchmarks built, and the end-to-end tests a second
# time with twice as many busy loops as the machine has cores; then the same
# unit and headless tests, a short soak, the fuzz regressions and a bounded fuzz run, built
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the game for
# Windows, its unit and end-to-end tests under Wine; then the game for arm64,
# its tests and benchmarks under qemu user emulation and its Debian package;
# then the game for the browser, its unit tests under node, its page in
# Chromium, quiet and again with twice as many busy loops as cores, in
# Firefox and in WebKit, and its figures: the frame benchmark, start-up in
# each engine, size, touch latency, the play loop, the processor each
# engine takes while nothing moves and while a game falls, and Lighthouse's
# view of the page on a phone;
# then the Debian package for this machine, checked, installed, played and
# purged, and Debian's own test of it, autopkgtest; then the release, made
# twice, in two clones at two paths, with two time zones, umasks and
# locales, which must be the same byte for byte. The Windows and arm64
# builds' art must be this machine's, byte for byte, and the arm64 build
# must play the same games as this machine's from the same seed. Nothing of
# the game's may be left afterwards in the run's own scratch folder (its
# TMPDIR) or in /dev/shm. Each stage's time is printed at the end.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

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

# Each stage's name and time, printed at the end, whether the run passes or
# not.
stage_names=()
stage_times=()
stage_name=""
stage_started=0
end_stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_times+=($((SECONDS - stage_started)))
    stage_name=""
  fi
}
stage() {
  end_stage
  stage_name="$1"
  stage_started=$SECONDS
  echo "== $1"
}
show_stage_times() {
  end_stage
  echo "== each stage's time"
  for i in "${!stage_names[@]}"; do
    printf '%3d min %02d s  %s\n' $((stage_times[i] / 60)) $((stage_times[i] % 60)) "${stage_names[i]}"
  done
  printf '%3d min %02d s  in all\n' $((SECONDS / 60)) $((SECONDS % 60))
}

# The run's own scratch folder: every temporary file of the tests, the
# browsers and the builds goes there, and so what is left there at the end
# was left by this run, and by nothing else on the machine.
scratch="$(mktemp -d /tmp/tessarn-run.XXXXXX)"
# Open to the unprivileged users tools switch to, as /tmp is: apt's own
# reads autopkgtest's local archive of the package from here.
chmod 755 "$scratch"
export TMPDIR="$scratch"
finish() {
  stop_busy_loops
  show_stage_times
  rm -rf "$scratch"
}
trap finish EXIT

# What the game's own tests make in shared memory, which has no TMPDIR.
shared_memory_files() {
  find /dev/shm -maxdepth 1 -name 'tessarn*' 2>/dev/null | sort
}
shared_before="$(shared_memory_files)"

# The tests a log says were skipped, each with its reason.
show_skips() {
  grep -hE " \.\.\. skipped ['\"]" "$1" || echo "none"
}

# How long the end-to-end tests' looks at the window took, per module.
show_looks() {
  echo "-- looks at the window, per module:"
  cat "$1/e2e-looks.txt" 2>/dev/null || echo "none"
  rm -f "$1/e2e-looks.txt"
}

stage "set-up: what the tests and the builds need"
"$top/tools/setup.sh"

stage "tests"
cmake -S "$top" -B "$top/build" -DTESSARN_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$jobs"
rm -f "$top/build/e2e-looks.txt"
(cd "$top/build" && ctest --output-on-failure -j"$jobs")
show_looks "$top/build"

stage "the end-to-end tests again, with twice as many busy loops as cores"
start_busy_loops
(cd "$top/build" && ctest --output-on-failure -R '^e2e\.')
stop_busy_loops
show_looks "$top/build"

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzing"
# The game library is built from source with the same instrumentation, so
# that the sanitizers and the fuzzers see inside its decoders. Its colour
# packing shifts negative values left by design (a signed alpha byte), which
# is arithmetic, not a fault; every other check stays on.
echo "-- the game library, instrumented"
"$top/tools/build_allegro.sh" "$top/build-sanitize/allegro" -DCMAKE_C_COMPILER=clang \
  "-DCMAKE_C_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=shift-base -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-sanitize" -DTESSARN_TESTS=ON -DTESSARN_SANITIZE=ON \
  -DTESSARN_FUZZ=ON -DTESSARN_E2E=OFF -DTESSARN_ALLEGRO_ROOT="$top/build-sanitize/allegro/install" >/dev/null
cmake --build "$top/build-sanitize" -j"$jobs"
(cd "$top/build-sanitize" && ctest --output-on-failure -j"$jobs")

machine="$(dpkg --print-architecture)"
if [ "$machine" = amd64 ]; then
  stage "Tessarn for Windows, tested under Wine"
  "$top/tools/build_windows.sh" "$top/build-windows" -DTESSARN_REFERENCE_BUILD="$top/build"
  rm -f "$top/build-windows/game/e2e-looks.txt"
  (cd "$top/build-windows/game" && ctest --output-on-failure)
  show_looks "$top/build-windows/game"
else
  echo "== Tessarn for Windows: not on $machine, where Wine does not run x86-64 programs"
fi

if [ "$machine" != arm64 ]; then
  stage "Tessarn for arm64, tested under qemu user emulation"
  "$top/tools/build_arm64.sh" "$top/build-arm64" -DTESSARN_REFERENCE_BUILD="$top/build"
  rm -f "$top/build-arm64/e2e-looks.txt"
  (cd "$top/build-arm64" && ctest --output-on-failure -j"$jobs")
  show_looks "$top/build-arm64"
  echo "-- skipped under emulation, each with its reason:"
  show_skips "$top/build-arm64/Testing/Temporary/LastTest.log"
  "$top/tools/measure.sh" --arm64 "$top/build-arm64"
  "$top/tools/build_deb.sh" "$top/build-deb-arm64" arm64
else
  echo "== Tessarn for arm64: this machine is one, and everything above ran on it"
fi

stage "Tessarn for the browser, tested under node"
"$top/tools/build_web.sh" "$top/build-web" -DTESSARN_REFERENCE_BUILD="$top/build"
(cd "$top/build-web/game" && ctest --output-on-failure -E '\.e2e$')

stage "the page in Chromium"
rm -f "$top/build-web/game/e2e-looks.txt"
(cd "$top/build-web/game" && ctest --output-on-failure -R '\.e2e$' -E '^web\.(firefox|webkit)\.')
show_looks "$top/build-web/game"

stage "the page in Chromium again, with twice as many busy loops as cores"
start_busy_loops
(cd "$top/build-web/game" && ctest --output-on-failure -R '\.e2e$' -E '^web\.(firefox|webkit)\.')
stop_busy_loops
show_looks "$top/build-web/game"

# Firefox and WebKit side by side, each on its own core of two: the tests
# hold on a busy machine, and the run keeps to its hour. What an engine
# cannot do is skipped there, each test with its reason.
stage "the page in Firefox and in WebKit, side by side"
engines=(firefox webkit)
engine_runs=()
for engine in "${engines[@]}"; do
  (cd "$top/build-web/game" && ctest -V -R "^web\.$engine\." >"$scratch/$engine.out" 2>&1) &
  engine_runs+=("$!")
done
engines_failed=false
for i in "${!engines[@]}"; do
  engine="${engines[i]}"
  if wait "${engine_runs[i]}"; then
    echo "-- ${engine^}:"
    grep -E "^ *[0-9]+/[0-9]+ Test|tests passed|Total Test time" "$scratch/$engine.out"
  else
    engines_failed=true
    echo "-- ${engine^}, whole, as it failed:"
    cat "$scratch/$engine.out"
  fi
  echo "-- skipped in ${engine^}, each with its reason:"
  show_skips "$scratch/$engine.out"
  rm -f "$scratch/$engine.out"
done
show_looks "$top/build-web/game"
$engines_failed && exit 1

stage "the page's figures, on a quiet machine"
"$top/tools/measure_web.sh" "$top/build-web"

stage "the Debian package, checked, installed, played and purged"
"$top/tools/build_deb.sh" "$top/build-deb"
deb="$(ls "$top"/build-deb/tessarn_*.deb)"
(cd "$top/tests/e2e" && TESSARN_DEB="$deb" TESSARN_BIN=/usr/games/tessarn TESSARN_DATA="$top/build/data" \
  /usr/bin/python3 -B -m unittest -v test_package)

stage "Debian's own test of the installed package"
# The package's own clean copy of the sources, not this tree with its builds.
autopkgtest "$deb" "$top/build-deb/source" -- null
apt-get purge -y -qq tessarn >/dev/null

stage "the release, made twice, and the same byte for byte"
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

stage "nothing left behind in the run's scratch folder or /dev/shm"
# What the tools the tests run leave there (lintian's caches, Wine's server
# folders) is theirs, not the game's: it is shown, and goes with the folder.
others="$(find "$scratch" -mindepth 1 -maxdepth 1 ! -name 'tessarn*' | sort)"
if [ -n "$others" ]; then
  echo "-- left by the tools the tests ran, removed with the scratch folder:"
  echo "$others"
fi
left="$(find "$scratch" -mindepth 1 -maxdepth 1 -name 'tessarn*' | sort
        comm -13 <(echo "$shared_before") <(shared_memory_files))"
if [ -n "$left" ]; then
  echo "the tests left these behind:" >&2
  echo "$left" >&2
  exit 1
fi
echo "nothing left"
