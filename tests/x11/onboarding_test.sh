#!/bin/bash
# The first run on the X test display: a fresh configuration folder, `mirvex` with no flag opens
# the first-run window; xdotool drives it page by page (Return is the primary button), one case
# per run.
#   finish: through every page, then the switcher tried on the last one ends the flow
#           (`onboarded` stored) and Super+Tab switches windows from then on.
#   resume: the program killed on page 3 opens on page 3 again.
# usage: onboarding_test.sh CASE MIRVEX XCLIENT ENV_DIR
set -u
case_name=$1 mirvex=$2 xclient=$3 env_dir=$4
. "$(dirname "$0")/script_lib.sh"
x11_script_setup onboarding "$env_dir" xdotool

prefs=$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist
log=$work/mirvex.log
client() {
  local out=$work/client.$RANDOM
  "$xclient" "$@" >"$out" 2>/dev/null &
  echo $! >>"$pids"
  wait_for '[ -s "$out" ]' || { fail "xclient $* did not map"; return 1; }
  head -1 "$out"
}
active() { xdotool getactivewindow 2>/dev/null; }
# The stored value of a key: the element after its <key> in the property list.
stored() { tr -d '\n\t ' <"$prefs" 2>/dev/null | sed -n "s|.*<key>$1</key><\([a-z]*\)/*>\([^<]*\).*|\1 \2|p"; }
start_mirvex() {
  : >"$log"
  MIRVEX_STDERR=1 "$mirvex" >>"$log" 2>&1 &
  mirvex_pid=$!
  echo "$mirvex_pid" >>"$pids"
}
# Waits for the first-run window to show page N and gives it the keyboard.
expect_page() {
  want=$1  # a global: wait_for evaluates its text with its own positional parameters
  wait_for 'grep -q "onboarding: page $want of " "$log"' || { fail "page $want not shown"; tail -20 "$log"; exit 1; }
  wait_for 'win=$(xdotool search --name "^Welcome to mirvex$" | head -1); [ -n "$win" ]' || { fail "no window"; exit 1; }
  xdotool windowactivate --sync "$win" 2>/dev/null
  wait_for '[ "$(active)" = "$win" ]' || fail "the first-run window has no focus"
}
# Return on page N (the primary button) leads to page N+1.
next_page() {
  expect_page "$1"
  xdotool key Return
  expect_page $(($1 + 1))
}

case $case_name in
finish)
  a=$(client -t one -c one,One)
  b=$(client -t two -c two,Two)
  start_mirvex
  expect_page 1
  check "nothing to import: six pages" 1 "$(grep -c 'onboarding: page 1 of 6' "$log")"
  for page in 1 2 3 4 5; do next_page "$page"; done
  # "Open at login" is on unless turned off: leaving the access page registered the login item.
  wait_for '[ -n "$(ls "$XDG_CONFIG_HOME"/autostart/*.desktop 2>/dev/null)" ]' || fail "no login item"
  check "the page reached is stored" "integer 6" "$(stored onboardingStep)"
  # Tried on the last page: Super held while the switcher is up ends the flow.
  xdotool keydown super
  xdotool keydown Tab keyup Tab
  wait_for '[ "$(stored onboarded)" = "true " ]' || fail "the try did not finish the flow"
  xdotool keyup super
  check "onboarded" "true " "$(stored onboarded)"
  check "the page is no longer stored" "" "$(stored onboardingStep)"
  wait_for '[ -z "$(xdotool search --name "^Welcome to mirvex$")" ]' || fail "the first-run window stayed"
  # From now on the switcher switches.
  xdotool windowactivate --sync "$b" 2>/dev/null
  wait_for '[ "$(active)" = "$b" ]' || fail "could not focus $b"
  before=$(grep -c '^focus_ms=' "$log")
  xdotool keydown super
  xdotool keydown Tab keyup Tab
  sleep 0.2
  xdotool keyup super
  wait_for '[ "$(grep -c "^focus_ms=" "$log")" -gt "$before" ]' || fail "no switch"
  wait_for '[ "$(active)" = "$a" ]' || true
  check "Super+Tab focuses the previous window" "$a" "$(active)"
  ;;
resume)
  start_mirvex
  next_page 1
  next_page 2
  check "page 3 stored" "integer 3" "$(stored onboardingStep)"
  kill "$mirvex_pid"
  wait "$mirvex_pid" 2>/dev/null
  start_mirvex
  expect_page 3
  check "opened on page 3 again" 0 "$(grep -c 'onboarding: page 1 of' "$log")"
  check "not done" "" "$(stored onboarded)"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
script_exit
