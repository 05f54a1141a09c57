#!/bin/bash
# The switcher among hostile clients on the X test display (our hostile_client beside two
# ordinary xclients), one case per run: it keeps switching, what it reads of a client is capped
# and logged, and its memory stays bounded.
# usage: hostile_test.sh CASE MIRVEX XCLIENT HOSTILE_CLIENT ENV_DIR
set -u
case_name=$1 mirvex=$2 xclient=$3 hostile=$4 env_dir=$5
. "$(dirname "$0")/script_lib.sh"
x11_script_setup hostile "$env_dir" xdotool
at_exit() { xdotool keyup super 2>/dev/null; }
log=$work/mirvex.log
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"

# Focuses WID and waits until the switcher has taken it as the most recent window.
focus_seen() { focus "$1" 'grep "^mru: front " "$log" | tail -1 | grep -q " wid=$wid "'; }
# Super+Tab COUNT times, then release; waits for the focusing to report.
switch() {
  local count=$1 before summons
  before=$(grep -c '^focus_ms=' "$log")
  summons=$(grep -c '^summon_ms=' "$log")
  xdotool keydown super keydown Tab keyup Tab
  wait_for '[ "$(grep -c "^summon_ms=" "$log")" -gt "$summons" ]' || fail "no summon"
  for _ in $(seq 2 "$count"); do sleep 0.05; xdotool keydown Tab keyup Tab; done
  sleep 0.05
  xdotool keyup super
  wait_for '[ "$(grep -c "^focus_ms=" "$log")" -gt "$before" ]' || { fail "no focus report"; tail -20 "$log"; }
}
# Between the two ordinary windows, back and forth: the switcher still works.
switches_between_ordinary_windows() {
  focus_seen "$a"
  focus_seen "$b"
  for target in "$a" "$b" "$a"; do
    switch 1
    wait_for '[ "$(active)" = "$target" ]' || true
    check "Super+Tab focuses the previous window" "$target" "$(active)"
  done
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$mirvex_pid/status"; }
# Resident memory below LIMIT_MB. Under AddressSanitizer mirvex starts near 100 MB, its
# quarantine of freed memory kept small here (below); reading a 100 MB icon whole would add at
# least twice that.
memory_below() {
  local rss
  rss=$(rss_kb)
  [ -n "$rss" ] && [ "$rss" -lt $(($1 * 1024)) ] && echo "ok: resident memory ${rss} kB" ||
    fail "resident memory ${rss:-?} kB, over $1 MB"
}

a=$(client_start "$xclient" -t one -c one,One)
b=$(client_start "$xclient" -t two -c two,Two)
case $case_name in
icons)
  huge=$(client_start "$hostile" huge-icon)
  lying=$(client_start "$hostile" lying-icon)
  mirvex_start "$HOTKEYS_READY" -style 1
  grep -q "^apps: icon of window $huge is 104857608 bytes; reading its first " "$log" &&
    echo "ok: the huge icon is read in part, logged" || fail "no log line for the huge icon"
  [ -n "$lying" ] || fail "lying-icon client"
  switches_between_ordinary_windows
  memory_below 300
  ;;
titles)
  long=$(client_start "$hostile" long-title)
  bad=$(client_start "$hostile" bad-utf8)
  mirvex_start "$HOTKEYS_READY"
  grep -q "^x11: title of window $long is over 4096 bytes; cut there" "$log" &&
    echo "ok: the long title is cut, logged" || fail "no log line for the long title"
  dump=$("$mirvex" --dump 2>/dev/null)
  long_title=$(echo "$dump" | grep "wid=$long " | sed -n 's/.* title=Some("\(.*\)")$/\1/p')
  check "the long title is its first 4096 bytes at most, whole characters" yes \
    "$([ "${#long_title}" -gt 1000 ] && [ "$(printf %s "$long_title" | wc -c)" -le 4096 ] &&
      printf %s "$long_title" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 && echo yes)"
  check "the ill-formed title is listed as well-formed UTF-8" yes \
    "$(echo "$dump" | grep "wid=$bad " | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 && echo yes)"
  switches_between_ordinary_windows
  # The hostile windows are switched to like any other.
  focus_seen "$long"
  focus_seen "$bad"
  switch 1
  wait_for '[ "$(active)" = "$long" ]' || true
  check "Super+Tab from the ill-formed title to the long one" "$long" "$(active)"
  ;;
churn)
  # Windows that live 100 ms, a hundred a second, while the panel lists, captures and focuses.
  churn=$(client_start "$hostile" churn)
  mirvex_start "$HOTKEYS_READY" -style 2
  switches_between_ordinary_windows
  # Deep into the list, where the short-lived windows are: whatever is chosen may be gone.
  for count in 2 3 4 5 6; do switch "$count"; done
  kill -0 "$mirvex_pid" 2>/dev/null && echo "ok: alive after focusing vanishing windows" || fail "mirvex died"
  switches_between_ordinary_windows
  [ -n "$churn" ] || fail "churn client"
  memory_below 300
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
kill -0 "$mirvex_pid" 2>/dev/null || fail "mirvex is not running"
script_exit
