# Shared by the tests that drive the real window under Xvfb; sourced, not run.
# The sourcing script sets `work` (a temporary folder) and defines `fail`.
# It provides: `pids` (processes stopped at exit), `wait_until`, `start_xvfb`.

pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for "${@:2}" to succeed.
wait_until() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A display of our own: Xvfb picks a free number and tells it on fd 3.
# $1 is the screen size, e.g. 1600x900.
start_xvfb() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$1x24" 3>"$work/display.txt" >"$work/xvfb.txt" 2>&1 &
  pids+=("$!")
  wait_until 100 test -s "$work/display.txt" || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$work/display.txt")
  wait_until 100 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
}
