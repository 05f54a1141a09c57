# Shared by the X11 end-to-end scripts (sourced, bash): the X test display, a work folder of
# their own, every process they started ended at exit, and the checks.
#
#   x11_script_setup NAME ENV_DIR [TOOL...]
#     skips (status 77) without the test display or one of the tools; then sets DISPLAY, $work
#     (removed at exit) with XDG_CONFIG_HOME=$work/config, and $pids: one process per line, a
#     file because clients start in command substitutions (subshells). A script that defines
#     `at_exit` has it run first at exit.
x11_script_setup() {
  local name=$1 env_dir=$2 tool
  shift 2
  [ -s "$env_dir/display" ] || { echo "no X test display; skipped"; exit 77; }
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing; skipped"; exit 77; }
  done
  export DISPLAY
  DISPLAY=$(cat "$env_dir/display")
  work=$(mktemp -d "/tmp/mirvex-$name-XXXXXX")
  export XDG_CONFIG_HOME=$work/config
  pids=$work/pids
  : >"$pids"
  trap x11_script_cleanup EXIT
}

x11_script_cleanup() {
  if declare -F at_exit >/dev/null; then at_exit; fi
  while read -r p; do kill "$p" 2>/dev/null; done <"$pids"
  wait 2>/dev/null
  rm -rf "$work"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: expected '$2', got '$3'"; return 1; fi
}
# Ends the script: with the end of mirvex's log ($log) when a check failed, so that a failure
# seen once can be read afterwards.
script_exit() {
  [ "$failures" -eq 0 ] || { echo "--- mirvex's log"; [ -f "${log:-}" ] && tail -60 "$log"; }
  exit $((failures > 0))
}
# Polls a condition (shell text, expanded afresh at each try) for up to 10 s.
wait_for() {
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.05; done
  return 1
}

# Stores `onboarded` in the preferences file, as a user's own file holds it once the first run
# is done: a file of its own when there is none, else the key added to the file's dictionary.
store_onboarded() {
  local f=$XDG_CONFIG_HOME/mirvex/org.mirvex.mirvex.plist
  mkdir -p "${f%/*}"
  if [ ! -s "$f" ]; then
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
      '<plist version="1.0"><dict><key>onboarded</key><true/></dict></plist>' >"$f"
  elif ! tr -d '\n\t ' <"$f" | grep -q '<key>onboarded</key><true/>'; then
    sed -i -e '0,/<dict\/>/s|<dict/>|<dict><key>onboarded</key><true/></dict>|' \
      -e '0,/<dict>/s|<dict>|<dict><key>onboarded</key><true/>|' "$f"
  fi
}
# The line mirvex logs once every switcher hot key is registered.
HOTKEYS_READY="RegisterEventHotKey slot=1 mods=0xa00 status 0"
# Starts $mirvex (MIRVEX_STDERR set, `onboarded` stored) with "-key value" preferences ARGS, its
# output in $log, and waits until a line of $log matches READY (a grep pattern); sets $mirvex_pid.
# A start that never gets there fails the script at once.
mirvex_start() {
  local ready=$1
  shift
  # Emptied here, not by the redirection below: that runs in the child, maybe only after the
  # wait has already found the previous instance's lines.
  : >"$log"
  store_onboarded
  MIRVEX_STDERR=1 "$mirvex" "$@" >>"$log" 2>&1 &
  mirvex_pid=$!
  echo "$mirvex_pid" >>"$pids"
  wait_for 'grep -q "$ready" "$log"' || { fail "mirvex did not start (no '$ready')"; cat "$log"; exit 1; }
}
# Starts a client (a program and its arguments, printing its window number once mapped) and
# prints the window number (decimal).
client_start() {
  local out=$work/client.$RANDOM
  "$@" >"$out" 2>/dev/null &
  echo $! >>"$pids"
  wait_for '[ -s "$out" ]' || { fail "$* did not map"; return 1; }
  head -1 "$out"
}
active() { xdotool getactivewindow 2>/dev/null; }
# focus WID [CONDITION]: activates WID through the window manager and waits until it is the
# active window and CONDITION (evaluated, may use $wid) holds. The request is repeated every half
# second: a manager still taking in a window that has just mapped drops an activation request.
focus() {
  local wid=$1 cond=${2:-true} n
  for n in $(seq 200); do
    [ $((n % 10)) -eq 1 ] && xdotool windowactivate "$wid" 2>/dev/null
    [ "$(active)" = "$wid" ] && eval "$cond" && return 0
    sleep 0.05
  done
  fail "could not focus $wid"
}
