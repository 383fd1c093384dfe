# Shared by the tests that drive the real window under Xvfb; sourced, not run.
# The sourcing script sets `work` (a temporary folder) and defines `fail`.
# It provides: `pids` (processes stopped at exit), `wait_until`, `start_xvfb`,
# `start_web_server`,
# and, once the script has set the window's position `wx` `wy`, the helpers
# that look at the page: `snap`, `save`, `count`, `bbox`, `ping_dot`, `rows_drawn`.
# `artifacts` is the folder that `save` writes to.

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

# A loopback web server on a free port that answers every request with a small
# page and records it as "request METHOD PATH" in $work/web.txt; sets
# $web_port. For showing that nothing in the window reached it.
start_web_server() {
  node -e '
    const server = require("http").createServer((req, res) => {
      console.log("request " + req.method + " " + req.url);
      res.setHeader("content-type", "text/html");
      res.end("<p>foreign page</p>");
    });
    server.listen(0, "127.0.0.1", () => console.log("port " + server.address().port));
  ' >"$work/web.txt" 2>&1 &
  pids+=("$!")
  wait_until 100 grep -qs '^port ' "$work/web.txt" || fail "the loopback web server did not start"
  web_port=$(sed -n 's/^port //p' "$work/web.txt")
}

# --- Looking at the window. Coordinates below are the page's (1280x720):
# the filter bar is 48 px high, the column titles 20 px, then 32 px rows, so
# row n (from 0) spans y = 68 + 32n to 100 + 32n. From the right: 6 px of
# scrollbar, the refresh button (32 px), the ping column (48 px).
shot=$work/shot.png
snap() { import -window root "$work/root.png" 2>/dev/null &&
         convert "$work/root.png" -crop "1280x720+$wx+$wy" +repage "$shot"; }
save() { cp "$shot" "$artifacts/$1.png"; }
# Number of pixels of colour $1 ("r,g,b") in the rectangle W H X Y of the last shot.
count() {
  convert "$shot" -crop "$2x$3+$4+$5" +repage -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# The bounding box "X Y W H" of colour $1 in the rectangle W H X Y, or nothing.
bbox() {
  convert "$shot" -crop "$2x$3+$4+$5" +repage -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
    -format '%@' info: | awk -F'[x+]' -v x="$4" -v y="$5" '$1 > 0 { print x + $3, y + $4, $1, $2 }'
}
row_y() { echo $((68 + 32 * $1)); }
GREEN=101,163,13 RED=239,68,68
ping_dot() { count "$1" 48 32 1194 "$(row_y "$2")"; }   # colour, row
# Every one of the first twenty rows has its ping dot, green for the -1 of a
# server not refreshed yet.
rows_drawn() {
  snap || return 1
  for n in $(seq 0 19); do [ "$(ping_dot "$GREEN" "$n")" -ge 8 ] || return 1; done
}
