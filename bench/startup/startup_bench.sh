#!/usr/bin/env bash
# Start-up of the real program in its window under Xvfb, at 3,000 and 10,000
# servers: from the last start-up answer (the log's timestamps) to the window
# shown (polled), and from the window shown to its first twenty rows drawn
# (a pixel poll), against a bare WebKitGTK window of the same size from show
# to first paint, measured the same way in the same run. Prints BENCH lines;
# MORVANE_BENCH_SMOKE=1 runs 3,000 servers once.
#
#   startup_bench.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR BARE_WINDOW HOST PORT
set -uo pipefail

if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
bare_window=$(realpath "$4") host=$5 port=$6
work=$(mktemp -d /tmp/morvane-startup-bench.XXXXXX)
source "$(dirname "$(realpath "$0")")/../../tests/support/window_harness.sh"
fail() { echo "startup_bench: $*" >&2; exit 1; }

if [ "${MORVANE_BENCH_SMOKE:-}" = 1 ]; then sizes=(3000) runs=1; else sizes=(3000 10000) runs=3; fi

# The screen is the window's size, so the centred window sits at 0,0.
start_xvfb 1280x720
wx=0 wy=0
now_ms() { date +%s%3N; }
# Green pixels in W H X Y of the screen now.
green_now() {
  import -window root -crop "$1x$2+$3+$4" +repage "$work/poll.png" 2>/dev/null &&
    count_in "$work/poll.png" "$GREEN" "$1" "$2" 0 0
}
# As the harness's count, in file $1: pixels of colour $2 in W H X Y.
count_in() {
  local file=$1
  shift
  convert "$file" -crop "$2x$3+$4+$5" +repage -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
log_ms() {  # epoch milliseconds of the log line of "$2" in folder $1
  local t
  t=$(cat "$1"/logs/*.log | grep -F -- "$2" | head -n 1 | sed -n 's/^\[\([0-9:.]*\) .*/\1/p')
  [ -n "$t" ] && date -d "$(date +%F) $t" +%s%3N
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One bare window: show to first paint, in ms.
bare_run() {
  "$bare_window" >"$work/bare.txt" 2>&1 &
  local pid=$! painted=
  pids+=("$pid")
  wait_until 600 grep -qs "^shown" "$work/bare.txt" || fail "the bare window did not show: $(cat "$work/bare.txt")"
  for ((i = 0; i < 2000; i++)); do
    [ "$(green_now 64 64 608 328)" -ge 4000 ] && { painted=$(now_ms); break; }
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$painted" ] || fail "the bare window never painted"
  echo $((painted - $(sed -n 's/^shown //p' "$work/bare.txt")))
}

# One start of the program at the current world: "SHOWN_AFTER_ANSWERS ROWS_AFTER_SHOWN".
program_run() {
  local run=$work/run-$RANDOM shown= rows=
  mkdir -p "$run"
  (cd "$run" && XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache \
    MORVANE_STEAM_STANDIN_STATE="$work/steam.json" exec "$program" >"$run/out.txt" 2>&1) &
  local pid=$!
  pids+=("$pid")
  for ((i = 0; i < 20000; i++)); do
    [ -n "$(xdotool search --onlyvisible --name '^Morvane v' 2>/dev/null)" ] && { shown=$(now_ms); break; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
  done
  [ -n "$shown" ] || fail "the window was not shown"
  for ((i = 0; i < 2000; i++)); do
    [ "$(green_now 48 640 1194 68)" -ge 240 ] && { rows=$(now_ms); break; }
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$rows" ] || fail "the rows were never drawn"
  local last=0 t
  for command in load_servers load_mods load_maps load_subbed_mods; do
    t=$(log_ms "$run" "$command: OK") || fail "no '$command: OK' in the log"
    [ "$t" -gt "$last" ] && last=$t
  done
  echo $((shown - last)) $((rows - shown))
}

bench_line() {  # figure value reference ratio goal pass
  printf 'BENCH {"figure":"%s","value":%s,"unit":"ms","reference":%s,"ratio":%s,"goal":"%s","pass":%s}\n' "$@"
}

mkdir -p "$work/steam/steamapps/common/DayZ"
echo "{\"running\": true, \"install_dir\": \"$work/steam/steamapps/common/DayZ\", \"subscribed\": []}" \
  >"$work/steam.json"
for n in "${sizes[@]}"; do
  "$world_generator" --servers "$n" --mods 200 --out "$work/world-$n" >/dev/null || fail "world generator"
  "$directory_server" --world "$work/world-$n" --host "$host" --port "$port" >"$work/directory.txt" 2>&1 &
  directory=$!
  pids+=("$directory")
  wait_until 100 grep -qs '^listening on' "$work/directory.txt" || fail "the directory server did not start"
  : >"$work/shown.txt"; : >"$work/rows.txt"; : >"$work/bare-times.txt"
  for ((r = 0; r < runs; r++)); do
    read -r a b < <(program_run) || exit 1
    echo "$a" >>"$work/shown.txt"; echo "$b" >>"$work/rows.txt"
    bare_run >>"$work/bare-times.txt" || exit 1
  done
  kill "$directory"; wait "$directory" 2>/dev/null
  shown=$(median <"$work/shown.txt") rows=$(median <"$work/rows.txt") bare=$(median <"$work/bare-times.txt")
  [ "$shown" -le 700 ] && pass=true || pass=false
  bench_line "startup_${n}_window_shown_after_last_answer" "$shown" null null "<= 700 ms (600 ms page delay + 100 ms)" "$pass"
  ratio=$(awk -v a="$rows" -v b="$bare" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }' && pass=true || pass=false
  bench_line "startup_${n}_rows_drawn_after_shown" "$rows" "$bare" "$ratio" "<= 1.3x a bare WebKitGTK window from show to first paint" "$pass"
done
