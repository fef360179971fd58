#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the base
# file readers for a minute; last, builds the Debian package, installs it,
# starts the installed program and removes it again. Ends with the summary of
# each test run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
summary=()
note() { summary+=("$1: $2"); }

echo "== Build and test (RelWithDebInfo) =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" | tee build/ctest.log

echo "== Build and test with ASan + UBSan =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVIR_SANITIZE=ON -DSOLVIR_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" | tee build-asan/ctest.log

echo "== Fuzz the base file readers for one minute =="
bash fuzz/run 60 | tee build/fuzz-run.log
note "fuzzing" "$(tr '\n' ' ' < build/fuzz-run.log)"

echo "== Package: build the .deb, install it, start it, remove it =="
bash scripts/package-test.sh | tee build/package-test.log
note "package" "$(grep -E '^package-test:' build/package-test.log | tail -1)"

echo "== Summary =="
printf '%s\n' "${summary[@]}"
echo "tests under ASan + UBSan:"
grep -E 'tests passed' build-asan/ctest.log | tail -1
echo "tests:"
grep -E 'tests passed' build/ctest.log | tail -1
