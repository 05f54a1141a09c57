#!/bin/sh
# Installs the build into a scratch root as the package lays it out and checks what a desktop
# and a user meet there: the program runs from its installed place, the desktop entry and the
# metainfo validate, the manual renders without warnings, a Wayland-only session is refused.
#   install_test.sh <build dir>
set -u
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
usr=$root/usr
for f in bin/mirvex lib/mirvex/libmirvex_settings.so share/applications/org.mirvex.mirvex.desktop share/metainfo/org.mirvex.mirvex.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.mirvex.mirvex.svg share/icons/hicolor/48x48/apps/org.mirvex.mirvex.png \
         share/man/man1/mirvex.1.gz share/doc/mirvex/copyright share/doc/mirvex/changelog.gz; do
  [ -s "$usr/$f" ] || fail "not installed: $f"
done

version=$(env -u DISPLAY "$usr/bin/mirvex" --version) || fail "--version exited $?"
echo "$version"
echo "$version" | head -1 | grep -Eq '^mirvex [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version printed: $version"
[ "$(echo "$version" | sed -n 's/^settings library: //p')" = "$usr/lib/mirvex/libmirvex_settings.so" ] ||
  fail "the installed program does not find its installed settings library"
"$usr/bin/mirvex" --help | grep -q -- '--shot-panel <dir>' || fail "--help lacks --shot-panel"

desktop-file-validate "$usr/share/applications/org.mirvex.mirvex.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.mirvex.mirvex.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/mirvex.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
MANWIDTH=80 man -l "$usr/share/man/man1/mirvex.1.gz" 2>/dev/null | grep -q "PREFERENCES" || fail "man page renders"

out=$(env -u DISPLAY -u MIRVEX_SIM WAYLAND_DISPLAY=wayland-0 "$usr/bin/mirvex" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "Wayland-only session: exit status $status, expected 1"
echo "$out" | grep -q "needs an X11 session" || fail "Wayland-only session said: $out"
echo "PASS"
