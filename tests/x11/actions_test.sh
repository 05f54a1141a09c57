#!/bin/bash
# Window actions and the focus border on the X test display: the mirvex program against real
# clients (xterm and our xclient), openbox and xdotool, one case per run. What happened is read
# from the server (xprop, xwininfo), never from mirvex's own account.
# usage: actions_test.sh CASE MIRVEX XCLIENT ENV_DIR [SHOT_DIR]
set -u
case_name=$1 mirvex=$2 xclient=$3 env_dir=$4 shots=${5:-}
. "$(dirname "$0")/script_lib.sh"
x11_script_setup actions "$env_dir" xdotool xprop xwininfo xterm
at_exit() { xdotool keyup super 2>/dev/null; }

# Starts our client and prints its window number (decimal).
client() {
  local out=$work/client.$RANDOM
  "$xclient" "$@" >"$out" 2>/dev/null &
  echo $! >>"$pids"
  wait_for '[ -s "$out" ]' || { fail "xclient $* did not map"; return 1; }
  wait_for 'managed $(head -1 "$out")' || fail "xclient $* not managed"
  head -1 "$out"
}
# Starts an xterm titled TITLE and prints its window number (decimal).
terminal() {
  local title=$1
  xterm -T "$title" -geometry 40x10+60+60 -e sleep 600 >/dev/null 2>&1 &
  echo $! >>"$pids"
  wait_for '[ -n "$(xdotool search --name "^$title\$" 2>/dev/null | head -1)" ]' || { fail "xterm $title"; return 1; }
  local wid
  wid=$(xdotool search --name "^$title\$" | head -1)
  wait_for "managed $wid" || fail "xterm $title not managed"
  echo "$wid"
}
# The window manager's view: listed in _NET_CLIENT_LIST, states and ICCCM state.
managed() { xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -o '0x[0-9a-f]*' | while read -r h; do printf '%d\n' "$h"; done | grep -qx "$1"; }
states() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
fullscreen() { states "$1" | grep -q _NET_WM_STATE_FULLSCREEN; }

log=$work/mirvex.log
# Stored preferences (the command line only overrides keys already stored): KEY VALUE pairs,
# the values as property-list elements ("<true/>", "<integer>6</integer>").
store_prefs() {
  mkdir -p "$XDG_CONFIG_HOME/mirvex"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<plist version="1.0"><dict><key>onboarded</key><true/>'
    while [ $# -ge 2 ]; do echo "<key>$1</key>$2"; shift 2; done
    echo '</dict></plist>'
  } >"$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist"
}
start_mirvex() { mirvex_start "$HOTKEYS_READY" "$@"; }
summons() { grep -c '^summon_ms=' "$log"; }
panel_open() { [ -n "$(xdotool search --onlyvisible --name '^mirvex panel$' 2>/dev/null)" ]; }
# Holds Super and opens the panel on the previous window (Tab pressed COUNT times).
summon() {
  local before count=${1:-1}
  before=$(summons)
  xdotool keydown super keydown Tab keyup Tab
  wait_for '[ "$(summons)" -gt "$before" ]' || fail "no summon"
  for _ in $(seq 2 "$count"); do sleep 0.05; xdotool keydown Tab keyup Tab; done
  wait_for panel_open || fail "no panel"
}
# Presses an action letter with Super still held; waits for the refresh that follows it.
press() {
  local before
  before=$(summons)
  sleep 0.05
  xdotool keydown "$1" keyup "$1"
  wait_for '[ "$(summons)" -gt "$before" ]' || fail "no refresh after $1"
}
release() {
  xdotool keyup super
  wait_for '! panel_open' || fail "panel still open after release"
}
rows() { grep -o '^summon_ms=.* rows=[0-9]*' "$log" | tail -1 | sed 's/.* rows=//'; }

# The border's window: override-redirect, named "mirvex border"; its geometry and map state.
border_id() { xwininfo -root -tree | awk '/"mirvex border"/ {print $1; exit}'; }
border_geometry() {  # x y w h of the border window, when mapped
  local id
  id=$(border_id)
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Map State:/ {m=$3} /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {if (m == "IsViewable") print x, y, w, h; else exit 1}'
}
frame_of() { xwininfo -id "$1" -tree | awk '/Parent window id:/ {print $4; exit}'; }
# The client's frame: x y w h (the window manager's decoration included).
frame_geometry() {
  xwininfo -id "$(frame_of "$1")" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# The geometry the border must have round WID with border width W and no glow.
outline_of() {
  frame_geometry "$1" | awk -v b="$2" '{print $1 - b, $2 - b, $3 + 2 * b, $4 + 2 * b}'
}
# The root's child stacked directly above the border window (xwininfo lists bottom to top
# reversed: top first).
above_border() {
  local id
  id=$(border_id)
  xwininfo -root -children | grep -E '^ +0x' | awk -v id="$id" '$1 == id {print prev; exit} {prev = $1}'
}
shot() {  # shot NAME: the whole display as a PNG in the shot directory, when one was given (xshot)
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  "$(dirname "$mirvex")/../tools/xshot" "$shots/$1.png" && echo "wrote $shots/$1.png"
}

case $case_name in
close)
  a=$(terminal closing-term)
  b=$(client -t front -c front,Front)
  focus "$b"
  start_mirvex
  summon
  rows_before=$(rows)
  press w
  wait_for "! managed $a" || fail "xterm still managed after close"
  check "the xterm is closed" "gone" "$(managed "$a" && echo there || echo gone)"
  check "the panel stays open" "open" "$(panel_open && echo open || echo closed)"
  check "its rows are refreshed" "$((rows_before - 1))" "$(rows)"
  check "the action was carried out by the window manager" 1 "$(grep -c "^action: close $a: 0$" "$log")"
  release
  ;;
minimize)
  a=$(terminal minimising-term)
  b=$(client -t front -c front,Front)
  focus "$b"
  start_mirvex
  summon
  press m
  wait_for "iconic $a" || true
  check "the xterm is iconic" "iconic" "$(iconic "$a" && echo iconic || echo normal)"
  check "and hidden in the window manager's state" 1 "$(states "$a" | grep -c _NET_WM_STATE_HIDDEN)"
  check "the panel stays open" "open" "$(panel_open && echo open || echo closed)"
  press m
  wait_for "! iconic $a" || true
  check "minimise again restores it" "normal" "$(iconic "$a" && echo iconic || echo normal)"
  release
  ;;
fullscreen)
  a=$(terminal full-term)
  b=$(client -t front -c front,Front)
  focus "$b"
  start_mirvex
  summon
  press f
  wait_for "fullscreen $a" || true
  check "the xterm is full screen" "yes" "$(fullscreen "$a" && echo yes || echo no)"
  check "covering the screen" "1280 800" "$(xwininfo -id "$a" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
  check "the action named the xterm" 1 "$(grep -c "^action: Fullscreen on Window { wid: $a," "$log")"
  # The window manager focused the full-screen window, so the refreshed rows changed order:
  # start again from the other window to select the xterm.
  release
  focus "$b"
  summon
  press f
  wait_for "! fullscreen $a" || true
  check "and leaves full screen" "no" "$(fullscreen "$a" && echo yes || echo no)"
  check "the second action named the xterm too" 2 "$(grep -c "^action: Fullscreen on Window { wid: $a," "$log")"
  release
  ;;
hide_quit)
  # Application Two has two windows (one process id); hide iconifies both, hide again brings
  # them back, quit asks each of them to close. Hidden windows sink to the end of the rows, so
  # each action starts from a summon with the other application in front.
  a1=$(client -t two-a -c two,Two -p $$)
  a2=$(client -t two-b -c two,Two -p $$)
  b=$(client -t front -c front,Front)
  focus "$b"
  start_mirvex
  summon
  press h
  wait_for "iconic $a1 && iconic $a2" || true
  check "hide iconifies every window of the application" "iconic iconic" \
    "$(iconic "$a1" && echo iconic || echo normal) $(iconic "$a2" && echo iconic || echo normal)"
  check "the panel stays open" "open" "$(panel_open && echo open || echo closed)"
  xdotool keydown Escape keyup Escape
  release
  summon
  press h
  wait_for "! iconic $a1 && ! iconic $a2" || true
  check "hide again brings them back" "normal normal" \
    "$(iconic "$a1" && echo iconic || echo normal) $(iconic "$a2" && echo iconic || echo normal)"
  xdotool keydown Escape keyup Escape
  release
  focus "$b"
  summon
  press q
  wait_for "! managed $a1 && ! managed $a2" || true
  check "quit closes every window of the application" "gone gone" \
    "$(managed "$a1" && echo there || echo gone) $(managed "$a2" && echo there || echo gone)"
  check "the panel stays open" "open" "$(panel_open && echo open || echo closed)"
  check "with the one window left" 1 "$(rows)"
  check "mirvex is still running" yes "$(kill -0 "$mirvex_pid" 2>/dev/null && echo yes || echo no)"
  check "hide, unhide and quit named application Two" 3 "$(grep -c "^action: \(Hide\|Quit\) on Window { wid: \($a1\|$a2\)," "$log")"
  release
  ;;
stubborn)
  # The outlined window ignores WM_DELETE_WINDOW: the panel stays responsive and the close
  # check gives up after its 60 tries, bringing the border back.
  a=$(client -t other -c other,Other)
  b=$(client -t stubborn -c stubborn,Stubborn -i)
  focus "$b"
  store_prefs border '<true/>'
  start_mirvex
  wait_for '[ -n "$(border_geometry)" ]' || fail "no border round the front window"
  summon 2  # Tab twice: back to the front window, the one the border outlines
  press w
  check "the close request was taken" 1 "$(grep -c "^action: close $b: 0$" "$log")"
  check "the border's close check started" 1 "$(grep -c "^border: closing target wid=$b$" "$log")"
  release  # the switch on release is carried out while the close is pending
  wait_for 'grep -q "^focus_ms=" "$log"' || fail "no switch while the close was pending"
  check "the switch came before the close check gave up" 0 "$(grep -c '^border: close ignored' "$log")"
  wait_for 'grep -q "^border: close ignored; window still tracked and onscreen wid=$b; restoring border$" "$log"' ||
    fail "no end of the close check"
  check "the window is still there" "there" "$(managed "$b" && echo there || echo gone)"
  ;;
border)
  a=$(client -t below -c below,Below -k 884422)
  b=$(client -t outlined -c outlined,Outlined)
  xdotool windowmove --sync "$b" 300 250
  focus "$b"
  store_prefs border '<true/>' borderWidth '<integer>6</integer>'
  start_mirvex
  wait_for '[ "$(border_geometry)" = "$(outline_of "$b" 6)" ]' || true
  check "the border surrounds the front window's frame" "$(outline_of "$b" 6)" "$(border_geometry)"
  check "an opaque window without a compositing manager" 24 "$(xwininfo -id "$(border_id)" | awk '/Depth:/ {print $2}')"
  shot border-plain
  xdotool windowmove "$b" 500 300
  wait_for '[ "$(border_geometry)" = "$(outline_of "$b" 6)" ]' || true
  check "the border follows a move" "$(outline_of "$b" 6)" "$(border_geometry)"
  xdotool windowminimize "$b"
  wait_for '[ "$(border_geometry)" != "$(outline_of "$b" 6)" ]' || true
  check "a minimised window loses its border" "" "$(border_geometry | grep -x "$(outline_of "$b" 6)")"
  [ -n "$a" ] || fail "clients"
  ;;
border_input)
  # The border stacked directly below the target's frame, and the server's pointer pick passing
  # through the outline (Qt replaces the border's native window when first shown: both fail
  # when the old window's id is used).
  b=$(client -t outlined -c outlined,Outlined)
  xdotool windowmove --sync "$b" 300 250
  focus "$b"
  store_prefs border '<true/>' borderWidth '<integer>6</integer>'
  start_mirvex
  wait_for '[ "$(border_geometry)" = "$(outline_of "$b" 6)" ]' || true
  check "stacked directly below that frame" "$(printf '0x%x' "$(frame_of "$b")")" "$(above_border)"
  # A click on the outline reaches what is below it: the server's pick ignores the border.
  read -r bx by _ _ <<<"$(border_geometry)"
  xdotool mousemove $((bx + 2)) $((by + 40))
  eval "$(xdotool getmouselocation --shell)"
  check "the outline takes no pointer" "no" "$([ "$(printf '0x%x' "$WINDOW")" = "$(border_id)" ] && echo yes || echo no)"
  ;;
glow)
  # With a compositing manager the border is a 32-bit window that carries the glow.
  command -v xcompmgr >/dev/null || { echo "xcompmgr missing; skipped"; exit 77; }
  xcompmgr -n &
  echo $! >>"$pids"
  wait_for 'xprop -root _NET_SUPPORTED >/dev/null && [ -n "$(xdotool search --class xcompmgr 2>/dev/null; pgrep -x xcompmgr)" ]' || true
  a=$(client -t below -c below,Below -k 884422)
  b=$(client -t outlined -c outlined,Outlined)
  xdotool windowmove --sync "$b" 300 250
  focus "$b"
  store_prefs border '<true/>' borderGlow '<true/>' borderWidth '<integer>6</integer>'
  start_mirvex
  wait_for '[ "$(border_geometry)" = "$(outline_of "$b" 26)" ]' || true
  check "the glow's 20 more pixels of margin" "$(outline_of "$b" 26)" "$(border_geometry)"
  check "a translucent window" 32 "$(xwininfo -id "$(border_id)" | awk '/Depth:/ {print $2}')"
  check "stacked directly below that frame" "$(printf '0x%x' "$(frame_of "$b")")" "$(above_border)"
  sleep 0.3  # the fade-in
  shot border-glow
  [ -n "$a" ] || fail "clients"
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
grep -q 'AddressSanitizer\|runtime error' "$log" && fail "sanitizer report"
[ $failures -gt 0 ] && { echo "--- mirvex's log"; grep -v '^snapshot: ' "$log" | tail -40; }
exit $((failures > 0))
