#!/usr/bin/env bash
# Checks the Debian packages `./dev package` made, as a user gets them:
# lintian finds no error in either; the desktop entry, the AppStream
# metadata and the man pages pass their validators; unpacked into a
# throw-away root, every file is where it belongs and nothing lands among
# the system's libraries; the program resolves its plug-ins from its own
# folder and starts from there, and the end-to-end window test passes with
# the unpacked program and simulator. With CI=true the package is also
# installed with apt-get, run from /usr/bin, and removed again, leaving
# none of its files behind.
#
#   bash tests/package/check_package.sh [build-dir]    (default build-package)
#
# One PASS or FAIL line per check; the status is 1 when any failed.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build-package}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
APP_ID=org.mixcontrol.MixControl
ICON_SIZES=(16 22 24 32 48 64 128 256 512)

# `mixcontrol --version` of the unpacked program must print the version.
CHECK_VERSION_OPTION=1

FAILED=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; FAILED=1; }
check() { # check NAME COMMAND...: PASS when the command succeeds
  local name=$1
  shift
  local out
  if out=$("$@" 2>&1); then pass "$name"; else fail "$name"; echo "$out" | sed 's/^/   /'; fi
}

WORK=$(mktemp -d /tmp/mixcontrol-package.XXXXXX)
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)
[ -n "$version" ] || { fail "package: no configured build in $BUILD (run ./dev package)"; exit 1; }
release=$(sed -n 's/^set(MIXCONTROL_PACKAGE_RELEASE \([0-9]*\))$/\1/p' "$ROOT/cmake/install.cmake")
full_version=$version-$release
shopt -s nullglob
app_debs=("$BUILD"/mixcontrol_*.deb)
sim_debs=("$BUILD"/mixcontrol-sim_*.deb)
shopt -u nullglob
if [ ${#app_debs[@]} -ne 1 ] || [ ${#sim_debs[@]} -ne 1 ]; then
  fail "package: expected one mixcontrol and one mixcontrol-sim package in $BUILD, found ${#app_debs[@]} and ${#sim_debs[@]}"
  exit 1
fi
APP_DEB=${app_debs[0]}
SIM_DEB=${sim_debs[0]}

# --- the packages' fields -------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
fields_ok() { # fields_ok DEB PACKAGE
  local deb=$1 package=$2 f
  [ "$(field "$deb" Package)" = "$package" ] || { echo "Package is $(field "$deb" Package)"; return 1; }
  [ "$(field "$deb" Version)" = "$full_version" ] || { echo "Version is $(field "$deb" Version), not $full_version"; return 1; }
  [ "$(field "$deb" Section)" = sound ] || { echo "Section is $(field "$deb" Section)"; return 1; }
  for f in Maintainer Description Architecture; do
    [ -n "$(field "$deb" "$f")" ] || { echo "no $f"; return 1; }
  done
  # A long description besides the synopsis.
  [ "$(field "$deb" Description | wc -l)" -gt 2 ] || { echo "no long description"; return 1; }
  # From dpkg-shlibdeps: the C library at least, with a version.
  field "$deb" Depends | grep -Eq 'libc6 \(>= ' || { echo "Depends not computed: $(field "$deb" Depends)"; return 1; }
}
check "fields of mixcontrol" fields_ok "$APP_DEB" mixcontrol
check "fields of mixcontrol-sim" fields_ok "$SIM_DEB" mixcontrol-sim
depends_on_qt() { field "$APP_DEB" Depends | grep -q 'libqt6widgets6'; }
check "mixcontrol depends on Qt's widgets library (from dpkg-shlibdeps)" depends_on_qt
# Recommends is a list of alternatives' groups: qt6-wayland must be one.
recommends_qt_wayland() { field "$APP_DEB" Recommends | tr ',|' '\n\n' | sed 's/ (.*//; s/ //g' | grep -qx 'qt6-wayland'; }
check "mixcontrol recommends Qt's Wayland platform (qt6-wayland)" recommends_qt_wayland

# --- lintian --------------------------------------------------------------
for deb in "$APP_DEB" "$SIM_DEB"; do
  name=$(basename "$deb")
  report=$(lintian --no-tag-display-limit "$deb" 2>&1)
  errors=$(echo "$report" | grep -c '^E: ')
  if [ "$errors" -eq 0 ]; then pass "lintian $name: no errors"; else fail "lintian $name: $errors errors"; fi
  echo "$report" | grep -E '^[EW]: ' | sed 's/^/   /'
done

# --- unpacked into a throw-away root --------------------------------------
TREE="$WORK/root"
mkdir -p "$TREE"
dpkg-deb -x "$APP_DEB" "$TREE"
dpkg-deb -x "$SIM_DEB" "$TREE"
usr="$TREE/usr"

expected_app=(
  bin/mixcontrol
  lib/mixcontrol/libdevice_link.so
  lib/mixcontrol/libpower_watch.so
  share/applications/$APP_ID.desktop
  share/metainfo/$APP_ID.metainfo.xml
  share/dbus-1/interfaces/org.mixcontrol.MixControl1.xml
  share/man/man1/mixcontrol.1.gz
  share/icons/hicolor/scalable/apps/$APP_ID.svg
  share/doc/mixcontrol/copyright
  share/doc/mixcontrol/changelog.Debian.gz
  share/doc/mixcontrol/fonts/GUST-FONT-LICENSE.txt
  share/doc/mixcontrol/fonts/README-TeX-Gyre-Heros.txt
)
for n in "${ICON_SIZES[@]}"; do expected_app+=("share/icons/hicolor/${n}x${n}/apps/$APP_ID.png"); done
expected_sim=(
  bin/kr-sim
  share/man/man1/kr-sim.1.gz
  share/doc/mixcontrol-sim/copyright
  share/doc/mixcontrol-sim/changelog.Debian.gz
)
# What a package holds, as paths under usr/, files and links only.
contents() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort; }
same_contents() { # same_contents DEB EXPECTED...: exactly these files, no more
  local deb=$1
  shift
  diff <(printf '%s\n' "$@" | sort) <(contents "$deb")
}
check "mixcontrol holds exactly its files" same_contents "$APP_DEB" "${expected_app[@]}"
check "mixcontrol-sim holds exactly kr-sim, its page and its documents" same_contents "$SIM_DEB" "${expected_sim[@]}"

icon_sizes_ok() {
  local n dims
  for n in "${ICON_SIZES[@]}"; do
    dims=$(file -b "$usr/share/icons/hicolor/${n}x${n}/apps/$APP_ID.png")
    echo "$dims" | grep -q "$n x $n" || { echo "${n}x${n}: $dims"; return 1; }
  done
}
check "every icon is as large as its folder says" icon_sizes_ok

check "desktop-file-validate" desktop-file-validate "$usr/share/applications/$APP_ID.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$usr/share/metainfo/$APP_ID.metainfo.xml"
# The tree as a software centre reads it: the metadata with the desktop
# entry it launches and the icon that entry names.
check "appstreamcli validate-tree --no-net" appstreamcli validate-tree --no-net "$TREE"
metainfo_version() { grep -q "<release version=\"$version\"" "$usr/share/metainfo/$APP_ID.metainfo.xml"; }
check "the metadata's release is version $version" metainfo_version
changelog_version() { zcat "$usr/share/doc/mixcontrol/changelog.Debian.gz" | head -1 | grep -qF "mixcontrol ($full_version) "; }
check "the changelog's first entry is version $full_version" changelog_version
man_renders() { # man_renders PAGE: no warnings from man, the checks lintian runs too
  local out
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$out"; return 1; }
}
check "man page mixcontrol.1 renders without warnings" man_renders "$usr/share/man/man1/mixcontrol.1.gz"
check "man page kr-sim.1 renders without warnings" man_renders "$usr/share/man/man1/kr-sim.1.gz"

# The program finds its plug-ins through its RPATH, relative to itself,
# never through the environment or the build tree.
runpath_ok() {
  readelf -d "$usr/bin/mixcontrol" | grep -E 'R(UN)?PATH' | grep -qF '[$ORIGIN/../lib/mixcontrol]' ||
    { readelf -d "$usr/bin/mixcontrol" | grep -E 'R(UN)?PATH'; echo "no \$ORIGIN/../lib/mixcontrol"; return 1; }
}
check "mixcontrol's RPATH is \$ORIGIN/../lib/mixcontrol" runpath_ok
plugins_resolve() {
  local out lib found
  out=$(env -u LD_LIBRARY_PATH ldd "$usr/bin/mixcontrol")
  if echo "$out" | grep -q 'not found'; then echo "$out" | grep 'not found'; return 1; fi
  for lib in libdevice_link.so libpower_watch.so; do
    # ldd names the file as the RPATH led to it (usr/bin/../lib/...).
    found=$(echo "$out" | sed -n "s|^[[:space:]]*$lib => \(.*\) (0x.*|\1|p")
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$usr/lib/mixcontrol/$lib")" ] ||
      { echo "$out" | grep "$lib"; echo "$lib not from $usr/lib/mixcontrol/"; return 1; }
  done
}
check "ldd: the plug-ins resolve from usr/lib/mixcontrol/ of the unpacked tree" plugins_resolve

# Started from the unpacked tree, the program stays up (on Qt's offscreen
# platform, with nothing to link to) until it is stopped: a missing library
# would end it at once.
starts_from() { # starts_from BINARY
  local status
  env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen MIXCONTROL_MIDI_BACKEND=jack \
    JACK_DEFAULT_SERVER="mixcontrol-package-none-$$" JACK_NO_START_SERVER=1 \
    timeout -s TERM 4 "$1" >"$WORK/start.log" 2>&1
  status=$?
  [ "$status" -eq 124 ] || { echo "ended with status $status:"; cat "$WORK/start.log"; return 1; }
}
check "the unpacked mixcontrol starts and keeps running" starts_from "$usr/bin/mixcontrol"
version_of() { # version_of BINARY: --version prints the project's version
  local out
  out=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 10 "$1" --version 2>&1) || { echo "$out"; return 1; }
  echo "$out" | grep -qF "mixcontrol $version" || { echo "$out"; return 1; }
}
if [ "$CHECK_VERSION_OPTION" -eq 1 ]; then
  check "the unpacked mixcontrol --version says $version" version_of "$usr/bin/mixcontrol"
fi

# The end-to-end window test, with the unpacked program and simulator in
# place of the build's (the script takes a folder holding bin/).
if bash "$ROOT/tests/e2e/real_window.sh" "$usr" >"$WORK/e2e.log" 2>&1; then
  pass "end-to-end window test with the unpacked program"
else
  fail "end-to-end window test with the unpacked program"
  sed 's/^/   /' "$WORK/e2e.log"
fi

# --- installed on this machine, CI only -----------------------------------
if [ "${CI:-}" = true ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if dpkg-query -W mixcontrol >/dev/null 2>&1; then
    fail "apt-get install: mixcontrol is installed already; not touching it"
  elif DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "$APP_DEB" >"$WORK/apt.log" 2>&1; then
    pass "apt-get install $(basename "$APP_DEB")"
    dpkg -L mixcontrol | sort >"$WORK/installed.list"
    if [ "$CHECK_VERSION_OPTION" -eq 1 ]; then
      check "/usr/bin/mixcontrol --version says $version" version_of /usr/bin/mixcontrol
    else
      check "/usr/bin/mixcontrol starts and keeps running" starts_from /usr/bin/mixcontrol
    fi
    if DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -q mixcontrol >>"$WORK/apt.log" 2>&1; then
      pass "apt-get purge mixcontrol"
    else
      fail "apt-get purge mixcontrol"
      sed 's/^/   /' "$WORK/apt.log"
    fi
    # Every file and every folder of the package's own is gone; folders
    # other packages share (usr/share/man/man1, ...) stay.
    leftovers=$(while read -r path; do
      [ -e "$path" ] || continue
      [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
      echo "$path"
    done <"$WORK/installed.list")
    if [ -z "$leftovers" ] && ! dpkg -L mixcontrol >/dev/null 2>&1; then
      pass "removed without leftovers"
    else
      fail "removed with leftovers:"
      echo "$leftovers" | sed 's/^/   /'
    fi
  else
    fail "apt-get install $(basename "$APP_DEB")"
    sed 's/^/   /' "$WORK/apt.log"
  fi
fi

exit "$FAILED"
