#!/usr/bin/env bash
# Starts the real program in a virtual X server, in an empty directory: waits
# for its window, checks the window's size, takes a screenshot, closes the
# program and checks the 80-byte base it created.
#   real_window_test.sh <path to solvir> <screenshot.png>
# Needs xvfb-run (xvfb, xauth), xwininfo (x11-utils) and import (imagemagick);
# exits 77 (skipped) when one is missing.
set -euo pipefail

caption="База Сольвир (версия 1.4.2) 17.11.13г"

if [ "${1:-}" = "--inside-x" ]; then
  solvir=$2
  shot=$3
  export QT_QPA_PLATFORM=xcb
  "$solvir" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  wid=""
  for _ in $(seq 100); do
    wid=$(xwininfo -root -tree | grep -F "\"$caption\"" | awk '{print $1}' | head -n1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: solvir exited before showing its window"; exit 1; }
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "FAIL: no window with the caption \"$caption\""; exit 1; }
  echo "window $wid: \"$caption\""

  geometry=$(xwininfo -id "$wid")
  width=$(awk '/^ *Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/^ *Height:/ {print $2}' <<<"$geometry")
  # The client area is 954x520; the main menu stands above it.
  [ "$width" = 954 ] && [ "$height" -gt 520 ] && [ "$height" -le 560 ] ||
    { echo "FAIL: the window is ${width}x${height}, not 954x520 with a menu bar above"; exit 1; }

  sleep 1  # let the first paint settle
  import -window "$wid" "$shot"
  [ -s "$shot" ] || { echo "FAIL: no screenshot"; exit 1; }
  echo "screenshot: $shot"

  # Closing the program saves nothing; the base was written at start.
  kill -TERM "$pid"
  wait "$pid" || true
  trap - EXIT
  exit 0
fi

solvir=$(realpath "$1")
shot=$(realpath -m "$2")
for tool in xvfb-run xauth xwininfo import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing (Debian packages: xvfb xauth x11-utils imagemagick)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The window comes back at the size it was closed at: start it with no
# remembered size, whatever the user's own configuration holds.
export XDG_CONFIG_HOME="$work/config"
timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" bash "$(realpath "$0")" --inside-x "$solvir" "$shot"

# The new base: exactly the 80-byte header of a new base.
base="$work/Quilmar_Base.kbf"
[ -f "$base" ] || { echo "FAIL: no Quilmar_Base.kbf in the working directory"; exit 1; }
size=$(stat -c %s "$base")
[ "$size" = 80 ] || { echo "FAIL: the new base is $size bytes, not 80"; exit 1; }
magic=$(head -c 4 "$base" | od -An -tx1 | tr -d ' \n')
[ "$magic" = 6b626600 ] || { echo "FAIL: the base starts with $magic, not \"kbf\\0\""; exit 1; }
version=$(od -An -j4 -N2 -tu2 --endian=little "$base" | tr -d ' ')
counts=$(od -An -j68 -N12 -td4 --endian=little "$base" | tr -s ' ' | sed 's/^ //')
[ "$version" = 1 ] || { echo "FAIL: version $version"; exit 1; }
[ "$counts" = "0 0 0" ] || { echo "FAIL: section, record and list counts are $counts"; exit 1; }
echo "PASS: a new 80-byte base, version 1, counts $counts"
