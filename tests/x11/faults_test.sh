#!/bin/bash
# The switcher when things go wrong around it, each case on an X server and window manager of
# its own (they are killed here): the window manager restarted, the X server gone, mirvex
# itself ended by a signal or killed outright.
# usage: faults_test.sh CASE MIRVEX XCLIENT
set -u
# A session bus of its own, as a desktop session has: without one, GLib's settings reader starts
# a bus tied to the X server, and that bus ending with the killed server makes GLib end mirvex
# with SIGTERM before it can say the display is gone.
if [ -z "${MIRVEX_PRIVATE_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing; skipped"; exit 77; }
  MIRVEX_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
case_name=$1 mirvex=$2 xclient=$3
here=$(dirname "$0")
. "$here/script_lib.sh"
command -v Xvfb >/dev/null && command -v openbox >/dev/null || { echo "Xvfb/openbox missing; skipped"; exit 77; }
server=$(mktemp -d "/tmp/mirvex-faults-server-XXXXXX")
at_exit() {
  xdotool keyup super 2>/dev/null
  sh "$here/x11_env.sh" stop "$server" >/dev/null 2>&1
  rm -rf "$server"
}
sh "$here/x11_env.sh" start "$server" >/dev/null || { echo "no X server"; rm -rf "$server"; exit 1; }
x11_script_setup faults "$server" xdotool xmodmap
ulimit -c 0
# A script's background commands start with SIGINT and SIGQUIT ignored, and mirvex rightly keeps
# an ignored signal ignored: these start it with every signal at its default, as a terminal does.
real_mirvex=$mirvex
mirvex=$work/mirvex
printf '#!/bin/sh\nexec env --default-signal "%s" "$@"\n' "$real_mirvex" >"$mirvex"
chmod +x "$mirvex"
log=$work/mirvex.log
# Caps Lock, the hyper key of hyperKey 1: its symbols and the Lock modifier row it sits in.
keycap() { xmodmap -pke | grep '^keycode  66 '; xmodmap -pm | grep '^lock'; }
original=$(keycap)
# Stored preferences: the hyper key on Caps Lock (1) or none (0).
store_prefs() {
  mkdir -p "$XDG_CONFIG_HOME/mirvex"
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    "<plist version=\"1.0\"><dict><key>onboarded</key><true/><key>hyperKey</key><integer>$1</integer></dict></plist>" \
    >"$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist"
}
mapped() { keycap | grep -q '= F18'; }
# Focuses WID, then gives the switcher the moment to take it as the most recent window.
focus_seen() {
  local wid=$1
  [ "$(active)" = "$wid" ] && return  # already in front: nothing new for the switcher to take
  focus "$wid"
  wait_for 'grep "^mru: front " "$log" | tail -1 | grep -q " wid=$wid "' || true
}
# Super+Tab once with two windows: the other one is focused.
switches() {
  local what=$1 before
  focus_seen "$a"
  focus_seen "$b"
  before=$(grep -c '^focus_ms=' "$log")
  xdotool keydown super keydown Tab keyup Tab
  sleep 0.1
  xdotool keyup super
  wait_for '[ "$(grep -c "^focus_ms=" "$log")" -gt "$before" ] && [ "$(active)" = "$a" ]' || true
  check "$what" "$a" "$(active)"
}
# Waits for mirvex to end (10 s at most) and prints its exit status.
ended() {
  wait_for '! kill -0 "$mirvex_pid" 2>/dev/null' || { echo "still running"; return; }
  wait "$mirvex_pid"
  echo $?
}

case $case_name in
wm_restart)
  a=$(client_start "$xclient" -t one -c one,One)
  b=$(client_start "$xclient" -t two -c two,Two)
  mirvex_start "$HOTKEYS_READY"
  switches "Super+Tab switches"
  wm=$(cat "$server/openbox.pid")
  wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p'; }
  kill -KILL "$wm"
  # Its check window goes with it (a new one may reuse the number: the server reuses the slot).
  wm_alive() { xprop -id "$(wm_check)" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; }
  wait_for '! kill -0 "$wm" 2>/dev/null && ! wm_alive' || fail "openbox did not end"
  openbox --config-file "$server/rc.xml" >/dev/null 2>&1 &
  echo $! >"$server/openbox.pid"
  wait_for wm_alive || fail "openbox did not start again"
  switches "after the window manager's restart the next Super+Tab switches"
  kill -0 "$mirvex_pid" 2>/dev/null || fail "mirvex ended with the window manager"
  ;;
server_gone)
  a=$(client_start "$xclient" -t one -c one,One)
  mirvex_start "$HOTKEYS_READY"
  kill -KILL "$(cat "$server/xvfb.pid")"
  status=$(ended)
  check "mirvex ends with a failure status" yes "$([ "$status" != "still running" ] && [ "$status" -ne 0 ] && echo yes)"
  check "not by a signal (no core, no abort)" yes "$([ "$status" != "still running" ] && [ "$status" -lt 128 ] && echo yes)"
  # Ours, or the toolkit's when its own connection notices first (both end with status 1).
  check "with a line saying why" yes \
    "$(grep -qE '^mirvex: lost the connection to the X display|X11 connection broke' "$log" && echo yes)"
  check "and no sanitizer report" "" "$(grep -E 'ERROR: (Address|Leak)Sanitizer' "$log")"
  ;;
signals)
  # Each way a person or the system ends it puts the keymap back; the next start takes every
  # hot key again.
  store_prefs 1
  for sig in TERM INT HUP QUIT ABRT; do
    mirvex_start "$HOTKEYS_READY"
    wait_for mapped || fail "Caps Lock not mapped to F18 before SIG$sig"
    kill "-$sig" "$mirvex_pid"
    status=$(ended)
    check "SIG$sig ends mirvex" yes "$([ "$status" != "still running" ] && [ "$status" -ne 0 ] && echo yes)"
    check "SIG$sig puts the keymap back" "$original" "$(keycap)"
  done
  store_prefs 0
  mirvex_start "$HOTKEYS_READY"
  check "every hot key taken again" 4 "$(grep -c 'RegisterEventHotKey .* status 0' "$log")"
  ;;
kill9)
  # Killed outright, nothing runs: the keymap stays remapped until the next start or --restore.
  store_prefs 1
  mirvex_start "$HOTKEYS_READY"
  wait_for mapped || fail "Caps Lock not mapped to F18"
  kill -KILL "$mirvex_pid"
  ended >/dev/null
  MIRVEX_STDERR=1 "$mirvex" --restore >>"$log" 2>&1
  check "mirvex --restore puts the keymap back" "$original" "$(keycap)"

  mirvex_start "$HOTKEYS_READY"
  wait_for mapped || fail "Caps Lock not mapped to F18"
  kill -KILL "$mirvex_pid"
  ended >/dev/null
  store_prefs 0
  mirvex_start "$HOTKEYS_READY"
  wait_for '[ "$(keycap)" = "$original" ]' || true
  check "the next start (no hyper key) puts the keymap back" "$original" "$(keycap)"
  grep -q '^hyper: key 66 put back as an earlier run left it remapped' "$log" || fail "no log line for the restoration"
  check "every hot key taken again" 4 "$(grep -c 'RegisterEventHotKey .* status 0' "$log")"
  kill -TERM "$mirvex_pid"
  ended >/dev/null

  # A start that maps the key again keeps the key's own symbols as what to restore, not F18.
  store_prefs 1
  mirvex_start "$HOTKEYS_READY"
  wait_for mapped || fail "Caps Lock not mapped to F18"
  kill -KILL "$mirvex_pid"
  ended >/dev/null
  mirvex_start "$HOTKEYS_READY"
  wait_for mapped || fail "Caps Lock not mapped to F18 after the restart"
  kill -TERM "$mirvex_pid"
  ended >/dev/null
  check "a restart with the hyper key, then TERM: the key's own symbols" "$original" "$(keycap)"
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
script_exit
