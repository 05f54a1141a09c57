#!/bin/bash
# The switcher on window managers as they ship, each on an X server and a session bus of its
# own: where the window manager binds the trigger chords and has a settings interface (xfwm4
# through xfconf, Metacity through GSettings) the switcher turns those bindings off while it
# runs and every way out puts back their exact values; where it is configured by files
# (Fluxbox, IceWM) the user is told which chord is taken and nothing of the files changes.
# usage: takeover_test.sh WM MIRVEX XCLIENT
set -u
wm=$1 mirvex=$2 xclient=$3
for tool in Xvfb dbus-run-session xdotool xprop "$wm"; do
  command -v "$tool" >/dev/null || { echo "$tool missing; skipped"; exit 77; }
done

if [ -z "${TAKEOVER_INNER:-}" ]; then
  work=$(mktemp -d /tmp/mirvex-takeover-XXXXXX)
  # A home of its own before the bus starts: the settings services it starts (xfconfd,
  # dconf) keep their files under the environment they inherit.
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME/mirvex"
  # Past the first run, as a user's own preferences are.
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<plist version="1.0"><dict><key>onboarded</key><true/></dict></plist>' >"$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist"
  # A server of its own, then everything else inside a private session bus.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/displayno" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/displayno" ] && break; sleep 0.05; done
  [ -s "$work/displayno" ] || { echo "Xvfb did not start"; kill $xvfb; rm -rf "$work"; exit 1; }
  DISPLAY=":$(tr -d '\n' <"$work/displayno")" TAKEOVER_INNER=$work dbus-run-session -- bash "$0" "$@" 2>"$work/session.log"
  status=$?
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  [ $status -eq 0 ] || tail -20 "$work/session.log"
  rm -rf "$work"
  exit $status
fi
work=$TAKEOVER_INNER
export DISPLAY
: >"$work/pids"
# Ends what the test started: a polite TERM, then KILL for whatever is still there after 5 s (a
# window manager or bus client that ignores TERM must not hold the test until its time-out).
cleanup() {
  local p alive
  while read -r p; do kill "$p" 2>/dev/null; done <"$work/pids"
  for _ in $(seq 50); do
    alive=0
    while read -r p; do kill -0 "$p" 2>/dev/null && alive=1; done <"$work/pids"
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  while read -r p; do kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null; done <"$work/pids"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: expected '$2', got '$3'"; fi
}
wait_for() {  # polls a condition for up to 10 s
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.05; done
  return 1
}
client() {
  local out=$work/client.$RANDOM
  "$xclient" "$@" >"$out" 2>/dev/null &
  echo $! >>"$work/pids"
  wait_for '[ -s "$out" ]' || { fail "xclient $* did not map"; return 1; }
  head -1 "$out"
}
active() { xdotool getactivewindow 2>/dev/null; }

log=$work/mirvex.log
start_mirvex() {
  [ -s "$log" ] && cat "$log" >>"$work/earlier.log"
  : >"$log"
  MIRVEX_STDERR=1 "$mirvex" >>"$log" 2>&1 &
  mirvex_pid=$!
  echo "$mirvex_pid" >>"$work/pids"
  wait_for 'grep -q "RegisterEventHotKey slot=1 mods=0xa00" "$log"' || { fail "mirvex did not register"; cat "$log"; }
}
# Super+Tab with two windows focuses the other one.
switches() {
  local a b
  a=$(client -t one -c one,One)
  b=$(client -t two -c two,Two)
  # Either window in front will do (a window manager may keep focus where it was while it is
  # busy); the switch must reach the other one.
  wait_for 'xdotool windowactivate "$b" 2>/dev/null; [ "$(active)" = "$a" ] || [ "$(active)" = "$b" ]' ||
    fail "neither window has the focus"
  if [ "$(active)" = "$a" ]; then a=$b b=$(active); fi
  # The trigger may register a moment after start: the window manager lets go of its grab
  # once it has seen its settings change.
  wait_for 'grep -q "RegisterEventHotKey slot=0 mods=0x100 status 0" "$log"' || fail "Super+Tab never registered"
  xdotool keydown super keydown Tab keyup Tab
  wait_for 'grep -q "^summon_ms=" "$log"' || fail "no summon"
  sleep 0.1
  xdotool keyup super
  wait_for '[ "$(active)" = "$a" ]' || true
  check "$wm: Super+Tab switches through mirvex" "$a" "$(active)"
  kill "$a" "$b" 2>/dev/null
}

# The window manager's bindings on the trigger chords, one line each, as stored (unset ones
# say so), and how to give one of them a value of the user's own first.
case $wm in
xfwm4)
  bindings() {
    for p in '<Super>Tab' '<Alt>Tab' '<Alt><Shift>Tab'; do
      printf '%s=%s\n' "$p" "$(xfconf-query -c xfce4-keyboard-shortcuts -p "/xfwm4/custom/$p" 2>/dev/null || echo unset)"
    done
  }
  # As shipped. Seen here: with a second key given to an action already bound (Super+Tab to
  # cycle_windows_key beside Alt+Tab), xfwm4 sometimes keeps the Super+Tab grab after both
  # are reset, so the switcher reports the chord instead of taking it.
  customise() { true; }
  ready() { xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Alt>Tab' >/dev/null 2>&1; }
  ;;
metacity)
  bindings() {
    for k in switch-applications switch-applications-backward switch-windows switch-group; do
      printf '%s=%s\n' "$k" "$(dconf read "/org/gnome/desktop/wm/keybindings/$k")"
    done
  }
  customise() { gsettings set org.gnome.desktop.wm.keybindings switch-windows "['<Super>Tab', '<Super>F12']"; }
  ready() { true; }
  ;;
fluxbox | icewm)
  # Their files as the user has them: the defaults installed in the home folder.
  if [ "$wm" = fluxbox ]; then
    mkdir -p "$HOME/.fluxbox" && cp /etc/X11/fluxbox/keys "$HOME/.fluxbox/keys"
  else
    mkdir -p "$HOME/.icewm" && cp /usr/share/icewm/preferences "$HOME/.icewm/preferences"
  fi
  bindings() { md5sum "$HOME"/.fluxbox/keys "$HOME"/.icewm/preferences 2>/dev/null; }
  customise() { true; }
  ready() { true; }
  ;;
*) echo "unknown window manager $wm"; exit 2 ;;
esac

"$wm" >"$work/wm.log" 2>&1 &
echo $! >>"$work/pids"
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || { fail "$wm did not start"; exit 1; }
wait_for ready || fail "$wm settings not ready"
customise
before=$(bindings)

case $wm in
xfwm4 | metacity)
  start_mirvex
  wait_for '[ "$(bindings)" != "$before" ]' || fail "$wm: the bindings were not turned off"
  switches
  kill -TERM "$mirvex_pid"
  wait "$mirvex_pid" 2>/dev/null
  check "$wm: after kill -TERM the bindings are back exactly" "$before" "$(bindings)"

  start_mirvex
  wait_for '[ "$(bindings)" != "$before" ]' || fail "$wm: the bindings were not turned off again"
  kill -KILL "$mirvex_pid"
  wait "$mirvex_pid" 2>/dev/null
  [ "$(bindings)" != "$before" ] || fail "$wm: a killed run put something back (nothing can)"
  MIRVEX_STDERR=1 "$mirvex" --restore >>"$log" 2>&1
  check "$wm: after kill -KILL and --restore the bindings are back exactly" "$before" "$(bindings)"
  check "$wm: nothing is left to restore" "" "$(grep -o takenDesktopBindings "$XDG_CONFIG_HOME"/mirvex/*.plist)"

  # A normal end of the run loop puts them back in the process itself.
  MIRVEX_QUIT_AFTER_MS=3000 MIRVEX_STDERR=1 "$mirvex" >"$log" 2>&1 &
  mirvex_pid=$!
  wait_for '[ "$(bindings)" != "$before" ]' || fail "$wm: the bindings were not turned off for the timed run"
  wait "$mirvex_pid"
  check "$wm: a normal exit ends with status 0" 0 $?
  check "$wm: after a normal exit the bindings are back exactly" "$before" "$(bindings)"
  ;;
fluxbox | icewm)
  dbus-monitor --session "interface='org.freedesktop.Notifications'" >"$work/monitor.log" 2>&1 &
  echo $! >>"$work/pids"
  sleep 0.5
  start_mirvex
  wait_for 'grep -q "^takeover: .*Super+Tab" "$log"' || true
  case $wm in
  fluxbox) advice='takeover: Super+Tab is bound by Fluxbox, so the switcher cannot use it. In ~/.fluxbox/keys remove or change the line that starts with “Mod4 Tab”, then choose Reconfigure in Fluxbox'"'"'s menu.' ;;
  icewm) advice='takeover: Super+Tab does not reach the switcher: IceWM opens its menu on the Super key and reads Super as Ctrl+Alt. In ~/.icewm/preferences set Win95Keys=0 and ModSuperIsCtrlAlt=0, then restart IceWM.' ;;
  esac
  check "$wm: the user is told which chord is taken and what to change" "$advice" "$(grep -F "takeover: Super+Tab " "$log")"
  wait_for 'grep -q "Super+Tab" "$work/monitor.log"' || fail "$wm: no notification was sent"
  kill -TERM "$mirvex_pid"
  wait "$mirvex_pid" 2>/dev/null
  check "$wm: its files are untouched" "$before" "$(bindings)"
  ;;
esac
[ $failures -eq 0 ] || { echo "--- mirvex logs"; cat "$work/earlier.log" "$log" 2>/dev/null; }
exit $((failures > 0))
