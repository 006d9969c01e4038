#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, those missing only.
#   scripts/install-deps.sh          what the build needs
#   scripts/install-deps.sh --tests  and what the tests need as well
#   scripts/install-deps.sh --pictures  and what scripts/make-readme-pictures.sh needs
#   scripts/install-deps.sh --web    what scripts/build-web.sh and the browser tests need
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev)
if [[ "${1:-}" == "--tests" ]]; then
  # hyperfine, netpbm, djpeg (libjpeg-turbo-progs), dwebp (webp) and time for
  # the benchmarks against peers (bench/compare-peers.sh) only.
  packages+=(libgtest-dev libbenchmark-dev tmux xvfb xdotool imagemagick hyperfine netpbm time
             libjpeg-turbo-progs webp)
  # clang and its libFuzzer runtime for scripts/fuzz.sh; clang-format (14, as
  # .clang-format is written for) for the format check of scripts/test.sh.
  packages+=(clang libclang-rt-dev clang-format)
  # The tests of the package, the manual pages and the completion.
  packages+=(dpkg-dev file man-db groff-base bash-completion)
  # setpriv, unshare and taskset for the fault-injection runs
  packages+=(util-linux)
  # xterm for the sixel graphics in a real terminal; kitty for its own
  # graphics protocol, with Mesa's software OpenGL to run under Xvfb.
  packages+=(xterm kitty libgl1-mesa-dri)
elif [[ "${1:-}" == "--pictures" ]]; then
  packages+=(xvfb xdotool imagemagick xterm tmux fonts-dejavu-core)
elif [[ "${1:-}" == "--web" ]]; then
  # The browser build (scripts/build-web.sh) and its tests; npm comes with some
  # builds of nodejs, and Debian's own is a package of its own.
  packages=(cmake emscripten chromium)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installation des paquets manquants : ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
