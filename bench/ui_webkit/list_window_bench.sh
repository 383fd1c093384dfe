#!/usr/bin/env bash
# The server list in the program's own window (WebKitGTK under Xvfb), with the
# benchmark build of the page (morvane_list_bench): over a world of SERVERS
# servers (10,000 by default), the page runs the sort and filter steps by
# itself once its rows are drawn and logs their times; then this script turns
# the mouse wheel over the list, 150 turns down, and one turn sideways, which
# ends the scroll; the page logs the frame times in between. Prints the two
# results as they were logged, on standard output:
#   steps {"samples":{STEP:[MS...]...},"errors":[...]}
#   frames [MS...]
# bench/ui/filter_sort.mjs runs this and prints the figures.
#
#   list_window_bench.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR HOST PORT [SERVERS]
set -uo pipefail

if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
host=$4 port=$5 servers=${6:-10000}
work=$(mktemp -d /tmp/morvane-list-bench.XXXXXX)
source "$(dirname "$(realpath "$0")")/../../tests/support/window_harness.sh"
fail() { echo "list_window_bench: $*" >&2; exit 1; }

start_xvfb 1280x720

"$world_generator" --servers "$servers" --mods 200 --out "$work/world" >/dev/null || fail "world generator"
"$directory_server" --world "$work/world" --host "$host" --port "$port" >"$work/directory.txt" 2>&1 &
pids+=("$!")
wait_until 100 grep -qs '^listening on' "$work/directory.txt" || fail "the directory server did not start"

mkdir -p "$work/steam/steamapps/common/DayZ"
export MORVANE_STEAM_STANDIN_STATE="$work/steam.json"
echo "{\"running\": true, \"install_dir\": \"$work/steam/steamapps/common/DayZ\", \"subscribed\": []}" \
  >"$work/steam.json"

run=$work/run
mkdir -p "$run"
(cd "$run" && XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache exec "$program" >"$run/out.txt" 2>&1) &
pids+=("$!")

logged() { cat "$run"/logs/*.log 2>/dev/null | grep -F -- "$1"; }
# The page's line "list bench NAME VALUE": VALUE.
result() { logged "list bench $1 " | head -n 1 | sed "s/.*list bench $1 //"; }

# The steps take a few seconds; start-up under a loaded machine can take a minute.
wait_until 1800 logged 'list bench ready to scroll' >/dev/null ||
  fail "the page did not run its steps: $(tail -n 5 "$run/out.txt")"
echo "steps $(result steps)"

window=$(timeout 5 xdotool search --name 'Morvane v' | head -n 1)
[ -n "$window" ] || fail "no window named Morvane"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The middle of the list: below the filter bar and the column titles.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 68 + (HEIGHT - 68) / 2))
xdotool click --repeat 150 --delay 20 5
xdotool click 6
wait_until 300 logged 'list bench frames' >/dev/null || fail "the page logged no frame times"
echo "frames $(result frames)"
