#!/usr/bin/env bash
# Start-up of the real program in its window under Xvfb, at 3,000 and 10,000
# servers: from the service's load_servers answer to the page holding its
# records (both from the log's timestamps), from the last start-up answer to
# the window shown, and from the window shown to its first twenty rows drawn,
# against a bare WebKitGTK window of the same size from show to first paint.
# The bare window is timed twice, in fresh data and cache folders: cold (its
# window is the process's first) and warm (bare_window --warm: a throw-away
# window of the same process has painted first, as the program's engine has
# loaded and run its page well before its window shows); the rows are judged
# against the warm one.
# The window and its pixels are watched by screen_poll (built next to
# BARE_WINDOW), the same way for both windows in the same run. Prints BENCH
# lines; MORVANE_BENCH_SMOKE=1 runs 3,000 servers once.
#
#   startup_bench.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR BARE_WINDOW HOST PORT
set -uo pipefail

if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
bare_window=$(realpath "$4") host=$5 port=$6
poll=$(dirname "$bare_window")/screen_poll
[ -x "$poll" ] || { echo "startup_bench: no screen_poll next to $bare_window" >&2; exit 1; }
work=$(mktemp -d /tmp/morvane-startup-bench.XXXXXX)
source "$(dirname "$(realpath "$0")")/../../tests/support/window_harness.sh"
fail() { echo "startup_bench: $*" >&2; exit 1; }

if [ "${MORVANE_BENCH_SMOKE:-}" = 1 ]; then sizes=(3000) runs=1; else sizes=(3000 10000) runs=3; fi

# The screen is the window's size, so the centred window sits at 0,0.
start_xvfb 1280x720
wx=0 wy=0
log_ms() {  # epoch milliseconds of the log line of "$2" in folder $1
  local t
  t=$(cat "$1"/logs/*.log | grep -F -- "$2" | head -n 1 | sed -n 's/^\[\([0-9:.]*\) .*/\1/p')
  [ -n "$t" ] && date -d "$(date +%F) $t" +%s%3N
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# The number after "$2 " in file $1.
seen_at() { sed -n "s/^$2 //p" "$1"; }

# watch_window RUN LOG_SECONDS COMMAND...: runs COMMAND (a window) in private
# data folders under RUN while screen_poll (the arguments in $watch) looks
# for it; the poller's report goes to RUN/poll.txt. A try that does not end
# within its time (an X server stuck behind a window's grab once held every
# later client) is ended, window and all, and retried, twice at most.
watch_window() {
  local run=$1 limit=$2 try status pid watcher
  shift 2
  for try in 1 2 3; do
    rm -rf "$run"; mkdir -p "$run"
    timeout "$limit" "$poll" "${watch[@]}" >"$run/poll.txt" 2>&1 &
    watcher=$!
    pids+=("$watcher")
    if wait_until 100 grep -qs '^ready' "$run/poll.txt"; then
      (cd "$run" && XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache exec "$@" >"$run/out.txt" 2>&1) &
      pid=$!
      pids+=("$pid")
      wait "$watcher"
      status=$?
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    else
      kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
      status=1
    fi
    [ "$status" -eq 0 ] && return 0
    echo "startup_bench: try $try of $* failed: $(cat "$run/poll.txt")" >&2
  done
  return 1
}

# One bare window (its arguments: none, or --warm): show to first paint, in ms.
bare_run() {
  local run=$work/bare-$RANDOM
  watch=(--window "bare web view" "$GREEN" 4000 608 328 64 64 120000)
  watch_window "$run" 150 "$bare_window" "$@" || fail "the bare window did not paint: $(cat "$run/out.txt")"
  echo $(($(seen_at "$run/poll.txt" drawn) - $(seen_at "$run/poll.txt" shown)))
}

# The bare window cold, then warm: "COLD_MS WARM_MS".
bare_runs() {
  local cold warm
  cold=$(bare_run) || return 1
  warm=$(bare_run --warm) || return 1
  echo "$cold $warm"
}

# One start of the program at the current world:
# "HELD_AFTER_ANSWER SHOWN_AFTER_ANSWERS ROWS_AFTER_SHOWN".
program_run() {
  local run=$work/run-$RANDOM
  watch=(--window "Morvane v" "$GREEN" 240 1194 68 48 640 120000)
  watch_window "$run" 150 "$program" ||
    fail "the program's window did not show its rows: $(cat "$run/out.txt")"
  local shown rows last=0 t answer held
  shown=$(seen_at "$run/poll.txt" shown) rows=$(seen_at "$run/poll.txt" drawn)
  for command in load_servers load_mods load_maps load_subbed_mods; do
    t=$(log_ms "$run" "$command: OK") || fail "no '$command: OK' in the log"
    [ "$t" -gt "$last" ] && last=$t
  done
  answer=$(log_ms "$run" "load_servers: OK")
  held=$(log_ms "$run" "page holds the server directory") || fail "the page did not log that it holds the directory"
  echo $((held - answer)) $((shown - last)) $((rows - shown))
}

bench_line() {  # figure value reference ratio goal pass
  printf 'BENCH {"figure":"%s","value":%s,"unit":"ms","reference":%s,"ratio":%s,"goal":"%s","pass":%s}\n' "$@"
}

mkdir -p "$work/steam/steamapps/common/DayZ"
export MORVANE_STEAM_STANDIN_STATE="$work/steam.json"
echo "{\"running\": true, \"install_dir\": \"$work/steam/steamapps/common/DayZ\", \"subscribed\": []}" \
  >"$work/steam.json"
for n in "${sizes[@]}"; do
  "$world_generator" --servers "$n" --mods 200 --out "$work/world-$n" >/dev/null || fail "world generator"
  "$directory_server" --world "$work/world-$n" --host "$host" --port "$port" >"$work/directory.txt" 2>&1 &
  directory=$!
  pids+=("$directory")
  wait_until 100 grep -qs '^listening on' "$work/directory.txt" || fail "the directory server did not start"
  : >"$work/held.txt"; : >"$work/shown.txt"; : >"$work/rows.txt"; : >"$work/bare-cold.txt"; : >"$work/bare-warm.txt"
  for ((r = 0; r < runs; r++)); do
    read -r h a b < <(program_run) || exit 1
    [ -n "$b" ] || exit 1
    echo "$h" >>"$work/held.txt"; echo "$a" >>"$work/shown.txt"; echo "$b" >>"$work/rows.txt"
    read -r c w < <(bare_runs) || exit 1
    [ -n "$w" ] || exit 1
    echo "$c" >>"$work/bare-cold.txt"; echo "$w" >>"$work/bare-warm.txt"
  done
  kill "$directory"; wait "$directory" 2>/dev/null
  echo "startup $n servers: held $(tr '\n' ' ' <"$work/held.txt")| shown $(tr '\n' ' ' <"$work/shown.txt")| rows $(tr '\n' ' ' <"$work/rows.txt")| bare cold $(tr '\n' ' ' <"$work/bare-cold.txt")| bare warm $(tr '\n' ' ' <"$work/bare-warm.txt")" >&2
  held=$(median <"$work/held.txt") shown=$(median <"$work/shown.txt") rows=$(median <"$work/rows.txt")
  cold=$(median <"$work/bare-cold.txt") warm=$(median <"$work/bare-warm.txt")
  # 150 ms at 10,000 servers, in proportion below.
  held_goal=$((150 * n / 10000))
  [ "$held" -le "$held_goal" ] && pass=true || pass=false
  bench_line "startup_${n}_page_holds_directory_after_answer" "$held" null null "<= $held_goal ms" "$pass"
  [ "$shown" -le 700 ] && pass=true || pass=false
  bench_line "startup_${n}_window_shown_after_last_answer" "$shown" null null "<= 700 ms (600 ms page delay + 100 ms)" "$pass"
  ratio=$(awk -v a="$rows" -v b="$warm" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }' && pass=true || pass=false
  bench_line "startup_${n}_rows_drawn_after_shown" "$rows" "$warm" "$ratio" "<= 1.3x a bare WebKitGTK window, warm, from show to first paint" "$pass"
  ratio=$(awk -v a="$rows" -v b="$cold" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  bench_line "startup_${n}_rows_drawn_after_shown_vs_cold_bare" "$rows" "$cold" "$ratio" "(not judged: the bare window cold, fresh data folders)" null
done
