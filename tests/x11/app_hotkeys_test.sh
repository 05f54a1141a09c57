#!/bin/bash
# App hotkeys end to end on the X test display: the mirvex program, xterm named by a desktop
# file in a test XDG_DATA_HOME, openbox and xdotool; and the system commands' Linux
# counterparts, reaching stand-in programs on PATH and a stand-in logind on a private bus.
# usage: app_hotkeys_test.sh CASE MIRVEX XCLIENT ENV_DIR [LOGIND_STANDIN]
set -u
case_name=$1 mirvex=$2 xclient=$3 env_dir=$4 logind=${5:-}
. "$(dirname "$0")/script_lib.sh"
x11_script_setup apphotkeys "$env_dir" xdotool xterm
export XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/none
mkdir -p "$XDG_CONFIG_HOME/mirvex" "$XDG_DATA_HOME/applications" "$work/bin"
# xterms launched by the switcher are not our children: end them by their windows' pids.
at_exit() {
  for w in $(xdotool search --class XTerm 2>/dev/null); do
    kill "$(xdotool getwindowpid "$w" 2>/dev/null)" 2>/dev/null
  done
}
xterms() { xdotool search --class XTerm 2>/dev/null | sort; }
hidden() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }

cat >"$XDG_DATA_HOME/applications/xterm.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=XTerm
Exec=xterm -T launched
StartupWMClass=XTerm
DESKTOP

# The app hotkeys: Super+Alt+T (⌥⌘T: key code 17, mask 0x900) for xterm, then Super+Alt+ a
# digit for each system command given.
prefs() {
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<plist version=\"1.0\"><dict><key>onboarded</key><true/>${extra:-}<key>appHotkeys</key><array>"
    echo '<dict><key>bundleId</key><string>xterm</string><key>code</key><integer>17</integer>'
    echo "<key>mods</key><integer>${xterm_mods:-2304}</integer><key>label</key><string>T</string></dict>"
    local codes=(18 19 20 21 23)  # the key codes of the digits 1 to 5
    local n=0
    for cmd in "$@"; do
      echo "<dict><key>bundleId</key><string>system:$cmd</string><key>code</key><integer>${codes[$n]}</integer>"
      echo "<key>mods</key><integer>2304</integer><key>label</key><string>$((n + 1))</string></dict>"
      n=$((n + 1))
    done
    echo '</array></dict></plist>'
  } >"$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist"
}

log=$work/mirvex.log
start_mirvex() {
  mirvex_start "^input: InstallEventHandler status 0"
  sleep 0.2
}
press() {  # press KEYS...: the chord typed as a person would, then a pause for its effect
  xdotool key --clearmodifiers "$@"
  sleep 0.3
}
# An xterm started by the test (one process per window, as xterm is).
xterm_window() {
  local before
  before=$(xterms | wc -l)
  xterm -T "$1" >/dev/null 2>&1 &
  echo $! >>"$pids"
  wait_for '[ "$(xterms | wc -l)" -gt "$before" ]' || { fail "xterm $1 did not map"; return 1; }
  xdotool search --sync --name "^$1\$" | head -1
}
other_window() {
  local out=$work/client.$RANDOM
  "$xclient" -t other -c other,Other >"$out" 2>/dev/null &
  echo $! >>"$pids"
  wait_for '[ -s "$out" ]' || fail "xclient did not map"
  head -1 "$out"
}

case $case_name in
launch)
  prefs
  start_mirvex
  check "no xterm before" "" "$(xterms)"
  press super+alt+t
  wait_for '[ -n "$(xterms)" ]' || fail "the hotkey launched nothing"
  check "launched through its desktop entry" "launched" "$(xdotool getwindowname "$(xterms | head -1)")"
  ;;
forward)
  prefs
  x=$(xterm_window one)
  o=$(other_window)
  start_mirvex
  # After the start: a window manager still settling the two new windows may hand the focus
  # back to the xterm while mirvex starts.
  focus "$o"
  press super+alt+t
  wait_for '[ "$(active)" = "$x" ]' || true
  check "the running xterm comes forward" "$x" "$(active)"
  grep -q "^app hotkey: xterm pid=[0-9]* front=[0-9]* windows=1 open=false" "$log" || fail "app hotkey line"
  # In front with its one window showing: the next press hides it.
  press super+alt+t
  wait_for 'hidden "$x"' || true
  hidden "$x" && echo "ok: in front, it is hidden" || fail "not hidden"
  press super+alt+t
  wait_for '[ "$(active)" = "$x" ]' || true
  check "and the next press brings it back" "$x" "$(active)"
  hidden "$x" && fail "still hidden"
  ;;
panel)
  prefs
  x1=$(xterm_window one)
  x2=$(xterm_window two)
  x3=$(xterm_window three)
  o=$(other_window)
  focus "$x1"; focus "$x2"; focus "$x3"; focus "$o"
  start_mirvex
  xdotool keydown super keydown alt
  xdotool key t
  wait_for 'grep -q "^summon_ms=.* rows=3$" "$log"' || fail "no panel of three xterm windows"
  # Not in front: the most recent xterm is selected; two presses step to the third most recent.
  xdotool key t
  sleep 0.1
  xdotool key t
  sleep 0.1
  xdotool keyup alt keyup super
  wait_for '[ "$(active)" = "$x1" ]' || true
  check "repeated presses step through its windows" "$x1" "$(active)"
  ;;
showdesktop)
  prefs showdesktop
  o=$(other_window)
  focus "$o"
  start_mirvex
  showing() { xprop -root _NET_SHOWING_DESKTOP | sed 's/.* = //'; }
  check "not showing the desktop" 0 "$(showing)"
  press super+alt+1
  wait_for '[ "$(showing)" = 1 ]' || true
  check "show desktop" 1 "$(showing)"
  press super+alt+1
  wait_for '[ "$(showing)" = 0 ]' || true
  check "and back" 0 "$(showing)"
  ;;
volume)
  # Stand-ins for PipeWire's and PulseAudio's tools record their arguments.
  for tool in wpctl pactl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/calls" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
  done
  export PATH=$work/bin:$PATH
  prefs volume50 volumeup mute stagemanager
  start_mirvex
  for k in 1 2 3 4; do press "super+alt+$k"; done
  wait_for '[ "$(wc -l <"$work/calls" 2>/dev/null)" -ge 3 ]' || true
  check "wpctl first, with argument vectors" \
    "wpctl set-volume -l 1.0 @DEFAULT_AUDIO_SINK@ 50%|wpctl set-volume -l 1.0 @DEFAULT_AUDIO_SINK@ 6.25%+|wpctl set-mute @DEFAULT_AUDIO_SINK@ toggle" \
    "$(paste -sd'|' "$work/calls")"
  check "no counterpart: logged" 1 "$(grep -c '^app hotkey: stagemanager is not available on this desktop$' "$log")"
  rm "$work/bin/wpctl" "$work/calls"
  press super+alt+3
  wait_for '[ -s "$work/calls" ]' || true
  check "else pactl" "pactl set-sink-mute @DEFAULT_SINK@ toggle" "$(cat "$work/calls" 2>/dev/null)"
  ;;
logind)
  [ -x "$logind" ] || { echo "no logind stand-in; skipped"; exit 77; }
  command -v dbus-daemon >/dev/null || { echo "dbus-daemon missing; skipped"; exit 77; }
  # A private bus in the place of the system bus, with a stand-in that records what it is asked.
  dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
  echo $! >>"$pids"
  wait_for '[ -s "$work/bus" ]' || fail "no private bus"
  export DBUS_SYSTEM_BUS_ADDRESS
  DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/bus")
  "$logind" >"$work/logind.calls" &
  echo $! >>"$pids"
  wait_for 'grep -q ready "$work/logind.calls"' || fail "no logind stand-in"
  prefs lock sleep logout restart shutdown
  start_mirvex
  for k in 1 2 3 4 5; do press "super+alt+$k"; done
  wait_for '[ "$(grep -vc ready "$work/logind.calls")" -ge 6 ]' || true
  check "logind asked" "GetSessionByPID Lock Suspend(true) GetSessionByPID Terminate Reboot(true) PowerOff(true)" \
    "$(grep -v ready "$work/logind.calls" | tr '\n' ' ' | sed 's/ $//')"
  ;;
hyper)
  # Caps Lock becomes F18 while mirvex runs; held, it adds Control, Alt and Super to every key.
  keycap() { xmodmap -pke | grep '^keycode  66 '; xmodmap -pm | grep '^lock'; }
  caps_lock() { xset q | sed -n 's/.*Caps Lock: *\([a-z]*\).*/\1/p'; }
  original=$(keycap)
  extra='<key>hyperKey</key><integer>1</integer>' xterm_mods=6400 prefs  # ⌃⌥⌘T
  start_mirvex
  wait_for 'xmodmap -pke | grep -q "^keycode  66 = F18"' || fail "Caps Lock not mapped to F18"
  xdotool keydown F18
  sleep 0.1
  xdotool key t
  sleep 0.1
  xdotool keyup F18
  wait_for '[ -n "$(xterms)" ]' || fail "Caps Lock + T did not fire the hyper hotkey"
  check "the hyper key does not lock the capitals" off "$(caps_lock)"
  kill -TERM "$(tail -1 "$pids")"
  wait_for '! kill -0 "$(tail -1 "$pids")" 2>/dev/null' || fail "mirvex did not end"
  sleep 0.2
  check "the keymap is back after kill -TERM" "$original" "$(keycap)"
  ;;
esac

[ "$failures" -eq 0 ] || { echo "--- mirvex log"; tail -40 "$log"; exit 1; }
echo "all ok"
