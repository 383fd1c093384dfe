#!/usr/bin/env bash
# The whole program end to end in its real window under a private Xvfb, with
# the A2S simulator, the directory server, the Steam stand-in and the fake
# game: start-up shows rows; after a scroll, Tab from the search field reaches
# the first row in view; a row's refresh is answered by the simulator and
# the row shows the new ping; selecting a modded, passworded server opens the
# details panel; "Play" opens the password prompt; Enter launches, and the
# Steam journal, the game's recorded command line, the `mods` link and the log
# show the launch. Every step waits for what it expects, with a bound.
#
#   launch_flow_test.sh PROGRAM DIRECTORY_SERVER A2S_SIM WORLD_GENERATOR FAKE_GAME
#                       ARTIFACTS HOST PORT
set -uo pipefail

program=$1 directory_server=$2 a2s_sim=$3 world_generator=$4 fake_game=$5
artifacts=$6 host=$7 port=$8
here=$(cd "$(dirname "$0")" && pwd)
title='Morvane v1.3.0'
password='Sesame 42!'
work=$(mktemp -d /tmp/morvane-e2e.XXXXXX)
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
source "$here/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null
  for f in "$work"/run/out.txt "$work"/run/err.txt "$work"/run/logs/*.log "$work"/steam/journal.log \
           "$work"/*.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

start_xvfb 1600x900

# --- The world, the two servers the test drives, the fake game install. The
# generator is deterministic; the first seed whose list at start-up has both
# servers among its first rows is used (pick_servers.mjs says which rows).
dayz=$work/steam/steamapps/common/DayZ
workshop=$work/steam/steamapps/workshop/content/221100
mkdir -p "$dayz" "$workshop"
cp "$fake_game" "$dayz/DayZ_BE.exe"
picked=
for seed in $(seq 1 40); do
  rm -rf "$work/world"
  "$world_generator" --servers 200 --mods 60 --seed "$seed" --out "$work/world" >/dev/null ||
    fail "world generator"
  node "$here/pick_servers.mjs" "$work/world" "$dayz" "$work/steam/journal.log" "$work/steam/state.json" \
    >"$work/picked.txt"
  case $? in
    0) picked=$seed; break ;;
    3) continue ;;
    *) fail "pick_servers.mjs failed" ;;
  esac
done
[ -n "$picked" ] || fail "no world of seeds 1 to 40 puts a slow and a modded passworded server in view"
declare -A pick
while IFS='=' read -r k v; do pick[$k]=$v; done <"$work/picked.txt"
read -ra launch_mods <<<"${pick[ordered_mods]}"
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset MORVANE_STEAM_STANDIN_JOURNAL

# --- The simulator and the directory server.
"$a2s_sim" --world "$work/world/world.json" >"$work/a2s-sim.txt" 2>&1 &
pids+=("$!")
wait_until 300 grep -q '^ready' "$work/a2s-sim.txt" || fail "the A2S simulator did not start"
"$directory_server" --world "$work/world" --host "$host" --port "$port" >"$work/directory.txt" 2>&1 &
pids+=("$!")
wait_until 100 grep -q '^listening on' "$work/directory.txt" ||
  fail "the directory server did not start on $host:$port (is the port taken?)"

# --- The program, in a folder of its own (its logs/ land there).
run=$work/run
mkdir -p "$run"
(cd "$run" && MORVANE_STEAM_STANDIN_STATE="$work/steam/state.json" exec "$program" >out.txt 2>err.txt) &
app=$!
pids+=("$app")
alive() { kill -0 "$app" 2>/dev/null; }
log_has() { cat "$run"/logs/*.log 2>/dev/null | grep -qF -- "$1"; }

click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }

# === 1. Start-up: the window appears with the world's rows.
window=
for ((i = 0; i < 900; i++)); do
  alive || fail "the program ended before showing its window"
  window=$(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no visible window titled '$title' within 90 s"
log_has 'load_servers: OK' || fail "window visible before 'load_servers: OK' was logged"
read -r wx wy < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
[ -n "$wx" ] || fail "no window position"
wait_until 100 rows_drawn || fail "the first twenty rows are not drawn with their ping dots"
save 01-startup
echo "ok: the window shows the world's rows"

# The keyboard goes to the window (Xvfb has no window manager to give it).
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null

# === 1b. The keyboard after a scroll: the first Tab from the search field
# lands on the star of the first row in view (Tab scrolls that row fully
# into view, at the top), and Space favourites that server and no other;
# Space again takes it back, and the list goes back to its top.
STAR=245,158,11
star() { count "$STAR" 32 32 8 "$(row_y "$1")"; }   # the star of row n on screen
# The rows hold still: two shots in a row alike.
still() {
  snap && cp "$shot" "$work/previous.png" && sleep 0.3 && snap &&
    [ "$(compare -metric AE "$shot" "$work/previous.png" null: 2>&1)" = 0 ]
}
# The rows on screen whose star is filled, on one line.
starred() { for n in $(seq 0 19); do [ "$(star "$n")" -ge 20 ] && echo -n "$n "; done; }
first_starred() { snap && [ "$(starred)" = "0 " ]; }
none_starred() { snap && [ -z "$(starred)" ]; }
xdotool mousemove $((wx + 640)) $((wy + 400)) click --repeat 3 --delay 50 5
wait_until 100 still || fail "the list does not settle after the wheel"
click 640 24
xdotool key Tab space
wait_until 50 first_starred ||
  fail "Tab from the search field and Space did not fill the star of the first row in view alone (rows filled: $(starred); filled stars within X Y W H: $(bbox "$STAR" 32 644 8 68))"
save 01b-tab-space
xdotool key space
wait_until 50 none_starred || fail "Space again left a star filled: $(starred)"
xdotool mousemove $((wx + 640)) $((wy + 400)) click --repeat 10 --delay 50 4
xdotool mousemove 0 0
# Back at the top: the first row's name as at start-up.
first_name() { convert "$1" -crop "600x30+40+$(($(row_y 0) + 1))" +repage "$2"; }
first_name "$artifacts/01-startup.png" "$work/top-name.png" || fail "cropping the start-up shot"
at_top() {
  snap && first_name "$shot" "$work/now-name.png" &&
    [ "$(compare -metric AE "$work/now-name.png" "$work/top-name.png" null: 2>&1)" = 0 ]
}
wait_until 100 at_top || fail "the list does not go back to its top"
echo "ok: after a scroll, Tab from the search field reaches the first row in view and Space favourites it"

# === 2. Refresh one row: the simulator's slow server answers after a few
# hundred ms, so its ping goes from -1 (green) to 200 or more (red).
r=${pick[refresh_row]}
click 1258 $(($(row_y "$r") + 16))
refreshed() { snap && [ "$(ping_dot "$RED" "$r")" -ge 8 ] && [ "$(ping_dot "$GREEN" "$r")" -eq 0 ]; }
wait_until 150 refreshed || fail "row $r does not show a ping of 200 ms or more after its refresh"
xdotool mousemove $((wx + 1218)) $((wy + $(row_y "$r") + 16))   # the hover text "NNN ms"
wait_until 20 snap
save 02-refreshed
echo "ok: row $r's refresh was answered by the simulator and the row shows its new ping"

# === 3. Select the modded, passworded server: the details panel slides in
# with its "Play" button, and the row is drawn as selected.
PLAY=96,165,250 SELECTED=147,197,253 WHITE=255,255,255
l=${pick[launch_row]}
click 300 $(($(row_y "$l") + 16))
play_box=
panel_open() {
  snap || return 1
  play_box=$(bbox "$PLAY" 640 120 640 0)
  [ -n "$play_box" ] && [ "$(count "$SELECTED" 200 32 100 "$(row_y "$l")")" -ge 3000 ]
}
wait_until 100 panel_open || fail "selecting row $l did not open the details panel"
save 03-details
read -r px py pw ph <<<"$play_box"
echo "ok: row $l selected, the details panel shows 'Play' at $px,$py (${pw}x$ph)"

# === 4. "Play" opens the password prompt: a white box over the dimmed
# right half, with the keyboard in its field.
click $((px + pw / 2)) $((py + ph / 2))
prompt_open() { snap && [ "$(count "$WHITE" 400 200 760 260)" -ge 4000 ]; }
wait_until 100 prompt_open || fail "'Play' did not open the password prompt"
xdotool type --delay 20 -- "$password"
wait_until 20 snap
save 04-password
[ ! -e "$dayz/DayZ_BE.args" ] || fail "the game started before the password was entered"
echo "ok: 'Play' opened the password prompt"

# === 5. Enter launches: the mods are subscribed and downloaded, the game is
# started with the server's address, the password and the mods, through the
# `mods` link.
xdotool key Return
wait_until 600 test -e "$dayz/DayZ_BE.args" || fail "the game was not started within 60 s of Enter"
wait_until 100 log_has 'launch: OK' || fail "no 'launch: OK' in the log"
# The prompt stays open after a launch; a click beside its box closes it and
# shows the panel with the downloaded mods ticked.
click 700 700
wait_until 20 snap
save 05-launched

expected=(-name Survivor -connect "${pick[launch_addr]}" -password "$password" "${pick[mod_argument]}")
mapfile -d '' -t args <"$dayz/DayZ_BE.args"
[ "${#args[@]}" -eq "${#expected[@]}" ] || fail "the game got ${#args[@]} arguments: ${args[*]}"
for i in "${!expected[@]}"; do
  [ "${args[$i]}" = "${expected[$i]}" ] || fail "game argument $i is '${args[$i]}', not '${expected[$i]}'"
done
grep -qx 'SteamAppId=221100' "$dayz/DayZ_BE.env" || fail "the game did not inherit SteamAppId=221100"
grep -qx 'SteamGameId=221100' "$dayz/DayZ_BE.env" || fail "the game did not inherit SteamGameId=221100"
echo "ok: the game was started with ${args[*]}"

journal=$work/steam/journal.log
mapfile -t subscribed < <(sed -n 's/^SteamAPI_ISteamUGC_SubscribeItem \([0-9]*\)$/\1/p' "$journal")
[ "${subscribed[*]}" = "${launch_mods[*]}" ] ||
  fail "the journal subscribes '${subscribed[*]}', not '${launch_mods[*]}'"
for id in "${launch_mods[@]}"; do
  grep -qx "SteamAPI_ISteamUGC_DownloadItem $id 1" "$journal" || fail "mod $id was not downloaded"
  grep -qx "SteamAPI_ISteamUGC_GetItemState $id" "$journal" || fail "mod $id's state was never checked"
done
grep -qx "SteamAPI_ISteamUGC_GetItemDownloadInfo ${pick[stepped]}" "$journal" ||
  fail "the progress of mod ${pick[stepped]} was never read"
echo "ok: the journal subscribes and downloads each of the ${#launch_mods[@]} mods in launch order"

[ -L "$dayz/mods" ] || fail "no 'mods' link in the install folder"
[ "$(readlink "$dayz/mods")" = "$workshop" ] || fail "'mods' points to $(readlink "$dayz/mods"), not $workshop"
echo "ok: the install folder's 'mods' links to the Workshop content folder"

log_has 'Launching DayZ with args: ' || fail "no 'Launching DayZ with args: ' line in the log"
! cat "$run"/logs/*.log "$run/out.txt" | grep -qF -- "$password" || fail "the password is in the log"
echo "ok: the log holds the launch line without the password"
