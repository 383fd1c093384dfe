#!/usr/bin/env bash
# Starts the program under Xvfb three times: with Steam running and a working
# directory (the window appears after the page's loads, 1280x720), with Steam
# not running (the "Error" dialog, then a failed start-up), and with a failing
# directory (exit code 1, "Init failed: undefined" in the log). The first start
# lacks the Steam variables and the second has them: both bear the name of the
# program's file.
#
#   startup_test.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR ARTIFACTS HOST PORT
set -uo pipefail

# Where it can, the test runs in a network namespace of its own, whose
# loopback no other program shares: the fixed directory port then never
# meets another test's server, even from a second build folder at the same time.
if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
artifacts=$(realpath -m "$4") host=$5 port=$6
title='Morvane v1.3.0'
work=$(mktemp -d /tmp/morvane-window.XXXXXX)
mkdir -p "$artifacts"
source "$(dirname "$(realpath "$0")")/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/run*/err.txt "$work"/run*/out.txt "$work"/run*/logs/*.log "$work"/directory*.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

start_xvfb 1920x1080

# --- A small world, the Steam stand-in's states, private data folders.
"$world_generator" --servers 3000 --mods 200 --out "$work/world" >/dev/null || fail "world generator"
mkdir -p "$work/steam/steamapps/common/DayZ"
cat >"$work/steam/running.json" <<JSON
{"running": true, "install_dir": "$work/steam/steamapps/common/DayZ", "persona": "Survivor",
 "subscribed": [1559212036, 1564026768]}
JSON
echo '{"running": false}' >"$work/steam/stopped.json"
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset MORVANE_STEAM_STANDIN_JOURNAL

# Starts the directory server with extra arguments "$@"; sets $directory.
start_directory() {
  local out="$work/directory-$RANDOM.txt"
  # Someone else answering there would stand in for our server unnoticed.
  if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
    fail "$host:$port is already in use"
  fi
  "$directory_server" --world "$work/world" --host "$host" --port "$port" "$@" >"$out" 2>&1 &
  directory=$!
  pids+=("$directory")
  wait_until 100 grep -qs '^listening on' "$out" ||
    fail "the directory server did not start on $host:$port (is the port taken?)"
}
stop_directory() {
  kill "$directory" 2>/dev/null
  wait "$directory" 2>/dev/null
}

# Starts the program in folder $work/$1 with Steam state $2 and the
# environment entries "${@:3}"; sets $app, $run.
start_program() {
  run="$work/$1"
  mkdir -p "$run"
  (cd "$run" && exec env -u SteamAppId -u SteamGameId MORVANE_STEAM_STANDIN_STATE="$2" "${@:3}" \
    "$program" >"$run/out.txt" 2>"$run/err.txt") &
  app=$!
  pids+=("$app")
}

# The name the kernel gives a program started under the path $program (the
# last part of it, cut to 15 bytes), as ps and pgrep -x find it.
name=$(basename "$program" | cut -b 1-15)
check_name() {
  local comm
  comm=$(cat "/proc/$app/comm" 2>/dev/null)
  [ "$comm" = "$name" ] || fail "the program started $1 is named '$comm', not '$name'"
}

visible() { timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
alive() { kill -0 "$app" 2>/dev/null; }
log_has() { cat "$run"/logs/*.log 2>/dev/null | grep -qF -- "$1"; }

# Waits (bounded) for the program to end; sets $code.
wait_exit() {
  local tenths=$1 main_seen=
  for ((i = 0; i < tenths; i++)); do
    [ -n "$(visible "^$title\$")" ] && main_seen=1
    alive || break
    sleep 0.1
  done
  alive && fail "the program did not end"
  wait "$app"
  code=$?
  [ -z "$main_seen" ] || fail "the main window was shown"
}

# === 1. Steam running, directory serving: the window appears after the loads.
start_directory
start_program run-ok "$work/steam/running.json"
window=
for ((i = 0; i < 900; i++)); do
  alive || fail "the program ended before showing its window"
  window=$(visible "^$title\$")
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no visible window titled '$title' within 90 s"
# Started without the Steam variables, it has started itself again to get them.
check_name "without the Steam variables"
# The page shows the window only once its four loads have answered.
for command in load_servers load_mods load_maps load_subbed_mods; do
  log_has "$command: OK" || fail "window visible before '$command: OK' was logged"
done
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "window title"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1280x720" ] || fail "window geometry is $geometry, not 1280x720"
read -r wx wy < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
[ -n "$wx" ] || fail "no window position"
wait_until 100 rows_drawn || fail "the first twenty rows of the demo-sized world are not drawn"
save window_startup
kill "$app"
wait "$app" 2>/dev/null
stop_directory
echo "ok: window '$title' visible at 1280x720 after the four loads"

# === 2. Steam not running: the "Error" dialog, then start-up fails.
start_program run-no-steam "$work/steam/stopped.json" SteamAppId=221100 SteamGameId=221100
dialog=
for ((i = 0; i < 600; i++)); do
  alive || fail "the program ended before showing the Steam dialog"
  [ -n "$(visible "^$title\$")" ] && fail "the main window was shown without Steam"
  dialog=$(visible '^Error$')
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no 'Error' dialog within 60 s"
check_name "with the Steam variables"
import -window root "$artifacts/window_steam_error.png" || fail "screenshot"
timeout 5 xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key --window "$dialog" Return
wait_exit 300
[ "$code" -ne 0 ] || fail "the program exited with 0 after the Steam dialog"
grep -qF 'Steam not running' "$run/err.txt" || fail "no error on standard error"
log_has ' WARN] Steam not running' || fail "no Warn line 'Steam not running'"
echo "ok: 'Error' dialog without Steam, exit code $code, main window never shown"

# === 3. The directory fails (its body is not gzip): the page asks for exit code 1.
echo 'not a gzip body' >"$work/broken-directory"
start_directory --raw "/v2/servers=$work/broken-directory"
start_program run-bad-directory "$work/steam/running.json"
wait_exit 600
stop_directory
[ "$code" -eq 1 ] || fail "exit code $code with a failing directory, not 1"
log_has 'Init failed: undefined' || fail "no 'Init failed: undefined' in the log"
echo "ok: failing directory ends the program with code 1"
