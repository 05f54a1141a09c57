#!/bin/bash
# The status item in a real XEmbed tray (trayer) on the X test display: clicking it opens the
# settings window, closing the window leaves the program running in the background, a second
# launch brings the window forward; with `menubarIcon` off there is no item, and a second
# launch still opens the settings. One case per run.
# usage: settings_tray_test.sh CASE MIRVEX XSHOT ENV_DIR [SHOT_DIR]
set -u
case_name=$1 mirvex=$2 xshot=$3 env_dir=$4 shots=${5:-}
. "$(dirname "$0")/script_lib.sh"
x11_script_setup tray "$env_dir" xdotool trayer xwininfo
ok() { echo "ok: $*"; }
settings_window() { xdotool search --onlyvisible --name '^mirvex Settings$' 2>/dev/null | head -1; }
# The tray's own window (trayer's is of the instance "panel"), and our icon docked in it.
tray_window() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }
docked_icon() {
  local tray
  tray=$(tray_window) || return 1
  [ -n "$tray" ] || return 1
  # The icon window Qt docks: somewhere below the tray's window, of the class "mirvex".
  xwininfo -tree -id "$tray" 2>/dev/null | grep '("mirvex" ' | awk '{print $1}' | head -1
}
log=$work/mirvex.log
start_mirvex() { mirvex_start "^launch: seeded" "$@"; }
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots" && "$xshot" "$shots/$1" >/dev/null && echo "screenshot: $shots/$1"
}
second_launch() {
  local out=$work/second.log
  # Bounded: a launch that finds no running copy would start the application itself.
  MIRVEX_STDERR=1 timeout 20 "$mirvex" >"$out" 2>&1
  grep -q "^launch: another mirvex is running, exiting$" "$out" && ok "the second launch exits" ||
    { fail "second launch: $(cat "$out")"; }
}

trayer --edge top --align right --widthtype request --height 28 --SetDockType true --transparent false \
  --tint 0x303030 >"$work/trayer.log" 2>&1 &
echo $! >>"$pids"
wait_for '[ -n "$(tray_window)" ]' || { fail "trayer did not start"; cat "$work/trayer.log"; exit 1; }

case $case_name in
click)
  start_mirvex
  wait_for '[ -n "$(docked_icon)" ]' || { fail "no icon docked in the tray"; cat "$log"; exit 1; }
  icon=$(docked_icon)
  ok "the status item is docked ($icon)"
  [ -z "$(settings_window)" ] || fail "a settings window before any click"
  xdotool mousemove --window "$icon" 8 8 click 1
  wait_for '[ -n "$(settings_window)" ]' && ok "a click opens the settings window" || fail "no settings window after the click"
  w=$(settings_window)
  geometry=$(xwininfo -id "$w" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
  [ "$geometry" = "880x620" ] && ok "880x620" || fail "window size $geometry"
  sleep 0.3
  shot settings-tray-light.png

  # Closed with its own Close Window (Ctrl+W): the window goes, the program stays.
  xdotool windowactivate --sync "$w" 2>/dev/null
  xdotool key ctrl+w
  wait_for '[ -z "$(settings_window)" ]' && ok "Close Window closes it" || fail "the window stayed"
  sleep 0.3
  kill -0 "$mirvex_pid" 2>/dev/null && ok "mirvex keeps running in the background" || fail "mirvex ended"

  second_launch
  wait_for '[ -n "$(settings_window)" ]' && ok "a second launch opens the settings" || fail "no window after a second launch"
  # Behind another window, a second launch brings it forward again.
  w=$(settings_window)
  xdotool windowminimize --sync "$w" 2>/dev/null
  second_launch
  wait_for '[ -n "$(settings_window)" ]' && ok "and brings it back when minimised" || fail "stays minimised"
  ;;
hidden)
  # Stored, as the settings window stores it.
  mkdir -p "$XDG_CONFIG_HOME/mirvex"
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
    '<key>menubarIcon</key><false/>' '</dict></plist>' >"$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist"
  start_mirvex
  sleep 1
  [ -z "$(docked_icon)" ] && ok "no status item with menubarIcon off" || fail "an icon is docked"
  second_launch
  wait_for '[ -n "$(settings_window)" ]' && ok "a second launch still opens the settings" || fail "no window"
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || { echo "--- mirvex log"; cat "$log"; exit 1; }
