#!/usr/bin/env bash
# Builds the Debian package and proves it the way a user meets it: installs it
# with apt-get (which pulls in its dependencies), starts the installed program
# in a virtual X server from its menu entry and straight from /usr/bin, checks
# where each start put its base, opens a base in another folder as a file
# manager would, checks that the desktop knows a base file's type and opens it
# with the menu entry, backs a base up and restores it with the installed
# solvir-kbf, then purges the package and checks that its files are gone.
# Ends with one line: "package-test: PASS ..." or "package-test: FAIL ...".
#
#   bash scripts/package-test.sh
#
# Needs root (or sudo) for apt-get and dpkg. A solvir package installed before
# is replaced and, at the end, removed.
set -euo pipefail

caption="База Сольвир (версия 1.4.2) 17.11.13г"

# ---------------------------------------------------------------------------
# Inside the virtual X server: start one program, wait for its window (the
# caption, by default the one of a plain start), close it.
#   package-test.sh --start <label> <caption> <working dir> <command...>
if [ "${1:-}" = "--start" ]; then
  label=$2
  caption=${3:-$caption}
  dir=$4
  shift 4
  cd "$dir"
  env -u QT_QPA_PLATFORM "$@" &
  pid=$!
  wid=""
  for _ in $(seq 150); do
    wid=$(xwininfo -root -tree | grep -F "\"$caption\"" | awk '{print $1}' | head -n1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: $label exited before showing its window"; exit 1; }
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    kill "$pid" 2>/dev/null || true
    echo "FAIL: $label showed no window with the caption \"$caption\""
    exit 1
  fi
  echo "  $label: window $wid \"$caption\""
  # Closing saves nothing: every change, and a new base, is written at once.
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  exit 0
fi

# ---------------------------------------------------------------------------
started=$(date +%s)
root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/scripts/package-test.sh"
build="$root/build-pkg"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package-test: FAIL: $*"
  exit 1
}

bash "$root/scripts/deps.sh"

echo "== Package: build the .deb =="
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSOLVIR_BUILD_TESTS=OFF -DSOLVIR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/solvir_*.deb
(cd "$build" && cpack -G DEB) || fail "cpack could not make the package"
debs=("$build"/solvir_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack made no solvir_*.deb in $build"
echo "  $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The libraries dpkg-shlibdeps found, and what Qt loads that it cannot see.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "  Depends: $depends"
echo "  Recommends: $recommends"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for p in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libstdc++6 libc6; do
  grep -qxF "$p" <<<"$depends_names" || fail "the package does not depend on $p"
done
# Qt's Russian button texts, and the tools whose dpkg triggers make the base
# file's type and the menu entry known to file managers.
recommends_names=$(tr ',|' '\n\n' <<<"$recommends" | awk '{print $1}')
for p in qt6-translations-l10n shared-mime-info desktop-file-utils; do
  grep -qxF "$p" <<<"$recommends_names" || fail "the package does not recommend $p"
done

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then $sudo dpkg --purge solvir >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # apt reads a local .deb as its own unprivileged user

echo "== Package: install with apt-get =="
if dpkg-query -W -f='${Status}' solvir 2>/dev/null | grep -q "install ok installed"; then
  echo "  note: replacing the solvir package installed before this test"
fi
cp "$deb" "$work/"
installed=1
$sudo apt-get install -y -q "$work/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get could not install $(basename "$deb")"; }
mapfile -t files < <(dpkg -L solvir | while read -r f; do [ -f "$f" ] && echo "$f"; done)
desktop=/usr/share/applications/solvir.desktop
mime_xml=/usr/share/mime/packages/solvir.xml
for f in /usr/bin/solvir /usr/bin/solvir-kbf "$desktop" /usr/libexec/solvir/solvir-menu \
  "$mime_xml" /usr/share/icons/hicolor/scalable/apps/solvir.svg \
  /usr/share/icons/hicolor/48x48/apps/solvir.png /usr/share/solvir/quilmar.qss; do
  [ -f "$f" ] || fail "the package did not install $f"
done
echo "  ${#files[@]} files installed"
desktop-file-validate "$desktop" || fail "$desktop is not a valid menu entry"
grep -qx "Name=База Сольвир" "$desktop" || fail "the menu entry is not named \"База Сольвир\""
grep -qx "Categories=Office;" "$desktop" || fail "the menu entry is not in the Office category"
grep -qx "MimeType=application/x-solvir-base;" "$desktop" ||
  fail "the menu entry does not say it opens application/x-solvir-base"
grep -Eq '^Exec=.* %f$' "$desktop" || fail "the menu entry's command takes no file (%f)"

echo "== Package: the program's command line, with no display =="
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/solvir --help) ||
  fail "solvir --help did not exit 0 without a display"
[ "$(head -n1 <<<"$help")" = "Usage: solvir [FILE]" ] || fail "solvir --help printed: $help"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/solvir --version) ||
  fail "solvir --version did not exit 0 without a display"
[ "$version" = "solvir $(dpkg-deb -f "$deb" Version)" ] || fail "solvir --version printed: $version"
status=0
env -u DISPLAY /usr/bin/solvir --no-such-option >/dev/null 2>"$work/usage.txt" || status=$?
if [ "$status" != 2 ] || ! grep -q "^Usage: solvir \[FILE\]" "$work/usage.txt"; then
  fail "an unknown option gave exit status $status and: $(cat "$work/usage.txt")"
fi
echo "  --help, --version and a wrong option answer without a display"

echo "== Package: start the installed program =="
# The menu's command, as a desktop runs it from the menu: with no file, so
# its field code (%f) goes away.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n1 | sed 's/ *%[fFuUick]//g')
read -ra menu_command <<<"$exec_line"
home="$work/home"
plain="$work/plain"
mkdir -p "$home" "$plain"
runtime="$work/runtime"
mkdir -m 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
start() {  # <label> <working dir> <command...>: one start under a virtual X server
  local label=$1
  shift
  timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" bash "$self" --start "$label" "" "$@" ||
    fail "$label did not start and show its window"
}
start_captioned() {  # <label> <caption> <working dir> <command...>
  timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" bash "$self" --start "$@" ||
    fail "$1 did not start and show its window \"$2\""
}
kbf_header_ok() {  # the 80-byte header of a new base
  [ -f "$1" ] && [ "$(stat -c %s "$1")" = 80 ] &&
    [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 6b626600 ]
}

# 1. From the menu entry, with a home folder that has no ~/Solvir yet.
start "the menu entry" "$home" env HOME="$home" "${menu_command[@]}"
base="$home/Solvir/Quilmar_Base.kbf"
kbf_header_ok "$base" || fail "the menu entry left no new base at ~/Solvir/Quilmar_Base.kbf"
echo "  the new base is ~/Solvir/Quilmar_Base.kbf, as the README says"

# 2. /usr/bin/solvir in an empty folder: the base is made in that folder.
start "/usr/bin/solvir" "$plain" /usr/bin/solvir
kbf_header_ok "$plain/Quilmar_Base.kbf" || fail "/usr/bin/solvir left no new base in its working folder"
# Beside the base only its lock file, which keeps a second copy from writing.
[ "$(ls -A "$plain" | tr '\n' ' ')" = "Quilmar_Base.kbf Quilmar_Base.kbf.lock " ] ||
  fail "/usr/bin/solvir left more than its base and its lock: $(ls -A "$plain")"
echo "  the new base is Quilmar_Base.kbf in the folder it was started in"

# 3. Back up and restore with the installed tool, as the README shows, then
#    start from the menu again with the restored base and the example skin
#    beside it: the base opens and is left as it was.
/usr/bin/solvir-kbf check "$base" >/dev/null || fail "solvir-kbf check rejects the new base"
/usr/bin/solvir-kbf dump "$base" >"$work/base.json" || fail "solvir-kbf dump failed"
grep -q '"format": "solvir-kbf dump 1"' "$work/base.json" || fail "the dump is not a solvir-kbf dump"
/usr/bin/solvir-kbf import "$work/base.json" "$work/restored.kbf" || fail "solvir-kbf import failed"
if /usr/bin/solvir-kbf import "$work/base.json" "$work/restored.kbf" 2>/dev/null; then
  fail "solvir-kbf import overwrote an existing file"
fi
rm "$base"
cp "$work/restored.kbf" "$base"
cp /usr/share/solvir/quilmar.qss "$home/Solvir/"
start "the menu entry, with the restored base and the skin" "$home" \
  env HOME="$home" "${menu_command[@]}"
cmp -s "$base" "$work/restored.kbf" || fail "starting on the restored base changed it"
echo "  backup and restore with solvir-kbf; the restored base opens unchanged"

# 4. A base in another folder, opened as a file manager opens it: the menu
#    entry's command with the file in place of %f, here named relative to the
#    folder it is started from. The launcher still changes to ~/Solvir, so it
#    must pass the file on with its full path; the window names the file.
docs="$work/documents"
mkdir -p "$docs"
cp "$work/restored.kbf" "$docs/заметки.kbf"
start_captioned "the menu entry with a file" "$caption — заметки.kbf" "$docs" \
  env HOME="$home" "${menu_command[@]}" "заметки.kbf"
cmp -s "$docs/заметки.kbf" "$work/restored.kbf" || fail "opening a base from its folder changed it"
[ "$(ls -A "$docs" | tr '\n' ' ')" = "заметки.kbf заметки.kbf.lock " ] ||
  fail "opening заметки.kbf left more than its lock beside it: $(ls -A "$docs")"
echo "  a base in another folder opens by name, its file name in the caption"

echo "== Package: the desktop knows a base file =="
# As a desktop asks: GNOME's way (gio) for a file's type, the menu entries'
# database for the program that opens it. A fresh home has no choices of its own.
desktop_env=(env -u XDG_DATA_DIRS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS
  HOME="$home" XDG_CURRENT_DESKTOP=GNOME)
cp "$docs/заметки.kbf" "$docs/без-расширения"
for f in "$docs/заметки.kbf" "$docs/без-расширения"; do
  type=$("${desktop_env[@]}" xdg-mime query filetype "$f" 2>/dev/null || true)
  [ "$type" = "application/x-solvir-base" ] ||
    fail "xdg-mime gives the type of $(basename "$f") as \"$type\", not application/x-solvir-base"
done
default=$("${desktop_env[@]}" xdg-mime query default application/x-solvir-base 2>/dev/null || true)
[ "$default" = "solvir.desktop" ] ||
  fail "xdg-mime gives \"$default\" as the program for application/x-solvir-base, not solvir.desktop"
echo "  a base (by its name, and by its first bytes) is application/x-solvir-base, opened by solvir.desktop"

echo "== Package: remove with dpkg --purge =="
$sudo dpkg --purge solvir >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --purge solvir failed"; }
installed=0
left=()
for f in "${files[@]}"; do [ -e "$f" ] && left+=("$f"); done
for d in /usr/libexec/solvir /usr/share/solvir /usr/share/doc/solvir; do [ -e "$d" ] && left+=("$d"); done
# The MIME database is rebuilt without the type.
[ -e /usr/share/mime/application/x-solvir-base.xml ] && left+=(/usr/share/mime/application/x-solvir-base.xml)
[ ${#left[@]} -eq 0 ] || fail "dpkg --purge left ${left[*]}"
if dpkg-query -W -f='${Status}' solvir 2>/dev/null | grep -q "ok installed"; then
  fail "solvir is still installed after dpkg --purge"
fi
[ -f "$base" ] || fail "removing the package took the user's base with it"
echo "  all ${#files[@]} files are gone; the user's base stays"

echo "package-test: PASS: $(basename "$deb") built, installed, started from its menu entry" \
  "(with and without a file) and from /usr/bin, its base file type known to the desktop," \
  "backed up and restored, purged ($(($(date +%s) - started)) s)"
