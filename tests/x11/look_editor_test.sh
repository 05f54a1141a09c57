#!/bin/bash
# The look editor on the X test display, driven only through the debug channel on a private
# session bus: it opens for the first shortcut over the program's switcher panel, a scripted
# corner drag resizes the panel and a move drag moves it (the program's panel follows during
# the drag and the frame is stored on release), and "done" brings the settings window back.
# Cases: `plain` (no compositing manager: the opaque, dimmed region) and `composited`
# (xcompmgr: the translucent one). Screenshots before and after go to SHOT_DIR.
# usage: look_editor_test.sh CASE MIRVEX XCLIENT XSHOT ENV_DIR [SHOT_DIR]
set -u
if [ -z "${MIRVEX_PRIVATE_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session missing; skipped"; exit 77; }
  MIRVEX_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
case_name=$1 mirvex=$2 xclient=$3 xshot=$4 env_dir=$5 shots=${6:-}
. "$(dirname "$0")/script_lib.sh"
x11_script_setup look "$env_dir" xwininfo dbus-send python3

log=$work/mirvex.log
prefs=$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist
send() { dbus-send --session --type=signal / org.mirvex.mirvex.debug.command "string:$1"; }
# The geometry of the first mapped top-level window named NAME: "x y w h".
geometry() {
  local id
  id=$(xwininfo -root -tree | grep -F "\"$1\"" | awk '{print $1}' | while read -r w; do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo "$w" && break
  done)
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
    END{print x, y, w, h}'
}
mapped() { geometry "$1" >/dev/null; }
pref() { python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],"rb")).get(sys.argv[2], ""))' "$prefs" "$1"; }
shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots" && "$xshot" "$shots/look-editor-$case_name-$1.png" >/dev/null &&
    echo "screenshot: $shots/look-editor-$case_name-$1.png"
}
client() {
  local out=$work/client.$RANDOM
  "$xclient" "$@" >"$out" 2>/dev/null &
  echo $! >>"$pids"
  wait_for '[ -s "$out" ]' || fail "xclient $* did not map"
}
drag() {  # drag HANDLE DX DY: sends it and waits for the release
  local done_before
  done_before=$(grep -c '^debug: drag done' "$log")
  send "drag:$1:$2:$3"
  wait_for '[ "$(grep -c "^debug: drag done" "$log")" -gt "$done_before" ]' || fail "drag $* did not finish"
}

case $case_name in
plain) ;;
composited)
  command -v xcompmgr >/dev/null || { echo "xcompmgr missing; skipped"; exit 77; }
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  echo $! >>"$pids"
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1' || true
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

client -t one -c one,One
client -t two -c two,Two
client -t three -c three,Three
mkdir -p "$(dirname "$prefs")"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
  '<key>debug</key><true/>' '<key>style</key><integer>0</integer>' '</dict></plist>' >"$prefs"
store_onboarded
MIRVEX_STDERR=1 "$mirvex" >"$log" 2>&1 &
echo $! >>"$pids"
mirvex_pid=$!
wait_for 'grep -q "^debug: listening for org.mirvex.mirvex.debug.command" "$log"' ||
  { fail "the debug channel is not listening"; cat "$log"; exit 1; }
echo "ok: the debug channel listens"

send edit:0
wait_for 'mapped "mirvex look region" && mapped "mirvex look editor" && mapped "mirvex panel"' ||
  { fail "the look editor did not open over the panel"; cat "$log"; exit 1; }
echo "ok: the editor is open over the panel"
mapped "mirvex Settings" && fail "the settings window shows while editing"
region=$(geometry "mirvex look region")
check "the region covers the screen" "0 0 1280 800" "$region"
sleep 0.3  # the panel's appearance motion
read -r px py pw ph < <(geometry "mirvex panel")
shot before

# The bottom-right corner outwards by (160, 90): the panel grows during the drag, and the
# stored frame takes the size it ended at.
drag 1,-1 160 90
read -r qx qy qw qh < <(geometry "mirvex panel")
[ "$qw" -gt "$pw" ] && [ "$qh" -gt "$ph" ] && echo "ok: the panel grew from ${pw}x$ph to ${qw}x$qh" ||
  fail "the panel did not grow: ${pw}x$ph -> ${qw}x$qh"
frame_w=$(pref titlesFrameW) frame_h=$(pref titlesFrameH)
[ -n "$frame_w" ] && [ "$frame_w" -gt 0 ] && [ "$frame_h" -gt 0 ] && echo "ok: stored titlesFrameW=$frame_w titlesFrameH=$frame_h" ||
  fail "no frame stored: '$frame_w' '$frame_h'"
# Each live step is logged with the program's panel beside the outline.
grep -q "live=" /tmp/mirvex-drag/drag.txt && echo "ok: the drag's steps are logged" || fail "no drag log"

# A move up and to the left: the place is stored, the size stays.
drag 0,0 -240 -150
read -r rx ry rw rh < <(geometry "mirvex panel")
[ "$rx" -lt "$qx" ] && [ "$ry" -lt "$qy" ] && echo "ok: the panel moved from $qx,$qy to $rx,$ry" ||
  fail "the panel did not move: $qx,$qy -> $rx,$ry"
check "the move keeps the stored width" "$frame_w" "$(pref titlesFrameW)"
panel_x=$(pref panelX) panel_y=$(pref panelY)
centre_x=$(((rx + rw / 2) * 1000 / 1280)) centre_y=$(((ry + rh / 2) * 1000 / 800))
[ $((panel_x - centre_x)) -le 3 ] && [ $((centre_x - panel_x)) -le 3 ] && [ $((panel_y - centre_y)) -le 3 ] &&
  [ $((centre_y - panel_y)) -le 3 ] && echo "ok: stored panelX=$panel_x panelY=$panel_y, the panel's centre" ||
  fail "stored $panel_x,$panel_y; the panel's centre is at $centre_x,$centre_y thousandths"
sleep 0.2
shot after

# The bar's pop-ups open by name over the screen's edge side of the bar, and go with the editor.
send popover:panel
wait_for 'mapped "mirvex look panel"' && echo "ok: the panel pop-up opens" || fail "popover:panel opened nothing"
read -r ax ay aw ah < <(geometry "mirvex look panel")
read -r bx by bw bh < <(geometry "mirvex look editor")
{ [ $((ay + ah)) -le "$by" ] || [ "$ay" -ge $((by + bh)) ]; } && echo "ok: the pop-up clears the bar" ||
  fail "the pop-up ($ax $ay $aw $ah) covers the bar ($bx $by $bw $bh)"
[ "$ax" -ge 0 ] && [ $((ax + aw)) -le 1280 ] && [ "$ay" -ge 0 ] && [ $((ay + ah)) -le 800 ] ||
  fail "the pop-up leaves the screen: $ax $ay $aw $ah"
shot popover

send done
wait_for '! mapped "mirvex look region" && ! mapped "mirvex look editor" && ! mapped "mirvex look panel"' &&
  echo "ok: done closes the editor and its pop-up" ||
  fail "the editor stayed"
wait_for 'mapped "mirvex Settings"' && echo "ok: the settings window returns" || fail "no settings window after done"

# The channel's tools that type on the keyboard (XTest, as a person would): one per case, so
# each run stays short.
finished() { wait_for "grep -q '^debug: $1 done' '$log'" || fail "$1 did not finish"; }
case $case_name in
plain)
  # The program's switcher through the first shortcut's keys: open after the first step, the
  # selection moved by the next ones, gone after Escape; the shortcut's switch as it was.
  send probe
  finished probe
  grep -q '^panel visible' /tmp/mirvex-native/1-open-own.txt && echo "ok: probe saw the panel open" ||
    fail "probe: no panel after the first step: $(cat /tmp/mirvex-native/1-open-own.txt 2>&1)"
  grep -q '^panel not shown' /tmp/mirvex-native/6-escape-own.txt && echo "ok: probe saw Escape close it" ||
    fail "probe: the panel stayed after Escape"
  for step in 2-tab 3-shift-tab 4-right 5-down; do
    [ -s "/tmp/mirvex-native/$step-own.png" ] && grep -q '"mirvex panel"' "/tmp/mirvex-native/$step.txt" ||
      fail "probe: no picture or window list of $step"
  done
  # The status item's click brings the closed settings window back.
  send close
  wait_for '! mapped "mirvex Settings"' || fail "close left the settings window"
  send menubar
  wait_for 'mapped "mirvex Settings"' && echo "ok: menubar opens the settings" || fail "menubar did not open the settings"
  ;;
composited)
  # The same keys with the shortcut off and on, over colour bands: the window manager's answer
  # and the program's panel differ.
  send compare
  finished compare
  [ -s /tmp/mirvex-compare/native.png ] && [ -s /tmp/mirvex-compare/own.png ] &&
    ! cmp -s /tmp/mirvex-compare/native.png /tmp/mirvex-compare/own.png && echo "ok: compare took two different pictures" ||
    fail "compare: missing or equal pictures"
  ;;
esac
python3 -c 'import plistlib,sys; sys.exit(0 if plistlib.load(open(sys.argv[1],"rb"))["shortcuts"][0]["enabled"] else 1)' "$prefs" &&
  echo "ok: the first shortcut is on again" || fail "the first shortcut stayed off"
kill -0 "$mirvex_pid" 2>/dev/null || fail "mirvex ended"
[ "$failures" -eq 0 ] || { echo "--- mirvex log"; cat "$log"; exit 1; }
