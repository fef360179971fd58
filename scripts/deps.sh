#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when
# any is missing. Safe to run again: it installs nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++            # the build
  qt6-base-dev                     # Qt 6 Widgets: the window, and JSON for the tool
  qt6-translations-l10n            # Qt's own Russian texts for standard buttons
  libqt6svg6                       # draws the SVG window icon
  libgtest-dev libgmock-dev        # unit and window tests
  clang libclang-rt-14-dev         # the fuzzer of the base file readers (libFuzzer)
  libbenchmark-dev                 # benchmarks
  xvfb xauth x11-utils imagemagick # the real program in a virtual X server, screenshots
  git                              # the merge tool tests: two clones of a repository
  dpkg-dev                         # dpkg-shlibdeps: the library dependencies of the .deb
  desktop-file-utils               # desktop-file-validate: checks the menu entry
  shared-mime-info xdg-utils libglib2.0-bin # the base file's type as a desktop sees it (xdg-mime, gio)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
