#!/usr/bin/env bash
# Builds the program and starts it. The base file lives in the directory you
# start it from (here: the current directory).
set -euo pipefail
here=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)" --target solvir
cd "$here"
exec "$root/build/app/solvir"
