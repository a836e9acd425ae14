#!/usr/bin/env bash
# Installs, from Debian's packages and only when missing, what building and
# testing Tessarn for arm64 needs on another Debian machine: the cross
# compilers, Debian's arm64 libraries beside the machine's own (multiarch),
# and qemu user emulation to run the arm64 programs.
set -euo pipefail

packages=(
  crossbuild-essential-arm64 pkgconf:arm64        # the cross build
  liballegro4.4:arm64 libx11-dev:arm64             # what the game links
  libgtest-dev:arm64 libbenchmark-dev:arm64        # its tests and benchmarks
  qemu-user-static                                 # arm64 programs run here
)

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup_arm64: run as root: it adds an architecture to dpkg"
    exit 1
  fi
  # setup.sh brings apt's lists up to date before it installs.
  dpkg --add-architecture arm64
fi
exec "$(dirname "$0")/setup.sh" "${packages[@]}"
