#!/usr/bin/env bash
# The program's window keeps its one page against what a user can do to it
# from outside: a file:// page and a loopback link dropped onto it from
# another program, right clicks on a row and on the search field, and the
# keys that reload or step back in a browser. The main screen stays, the
# dropped page's command never runs, its start-up loads run once, no menu
# offers navigation, and the program still answers its own page. Text
# dropped onto the search field is inserted there, as into any text field.
#
#   page_guard_test.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR DRAG_SOURCE ARTIFACTS HOST PORT
set -uo pipefail

# A network namespace of its own where it can (see startup_test.sh).
if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
drag_source=$(realpath "$4") artifacts=$(realpath -m "$5") host=$6 port=$7
title='Morvane v1.3.0'
work=$(mktemp -d /tmp/morvane-guard.XXXXXX)
run=$work/run
mkdir -p "$artifacts" "$run"
source "$(dirname "$(realpath "$0")")/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/window_page_guard_failure.png" 2>/dev/null
  for f in "$run"/err.txt "$run"/logs/*.log "$work"/*.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}
log_text() { cat "$run"/logs/*.log 2>/dev/null; }
log_has() { log_text | grep -qF -- "$1"; }
log_count() { log_text | grep -cF -- "$1"; }

start_xvfb 1920x1080

# --- The program with a small world, as in the start-up test.
"$world_generator" --servers 300 --mods 50 --out "$work/world" >/dev/null || fail "world generator"
mkdir -p "$work/steam/steamapps/common/DayZ"
cat >"$work/steam/running.json" <<JSON
{"running": true, "install_dir": "$work/steam/steamapps/common/DayZ", "persona": "Survivor",
 "subscribed": []}
JSON
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset MORVANE_STEAM_STANDIN_JOURNAL
if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then fail "$host:$port is already in use"; fi
"$directory_server" --world "$work/world" --host "$host" --port "$port" >"$work/directory.txt" 2>&1 &
pids+=("$!")
wait_until 100 grep -qs '^listening on' "$work/directory.txt" || fail "the directory server did not start"

start_web_server

(cd "$run" && MORVANE_STEAM_STANDIN_STATE="$work/steam/running.json" exec "$program" >"$run/out.txt" 2>"$run/err.txt") &
app=$!
pids+=("$app")
window=
for ((i = 0; i < 900; i++)); do
  kill -0 "$app" 2>/dev/null || fail "the program ended before showing its window"
  window=$(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no visible window titled '$title'"
read -r wx wy < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
wait_until 150 rows_drawn || fail "the rows are not drawn"
save window_page_guard_start

# The main screen with its list: the green ping dots of the first twenty
# rows, counted in one go (lighter than rows_drawn, for the repeated checks).
main_screen() { snap && [ "$(count "$GREEN" 48 640 1194 68)" -ge 240 ]; }

# Absolute screen coordinates of page point X Y.
at() { echo $((wx + $1)) $((wy + $2)); }
search_x=200 search_y=24   # the search field, in the filter bar
row_x=400 row_y=$(( $(row_y 3) + 16 ))

# Viewable override-redirect windows that are larger than a few pixels: the
# pop-up menus. (GTK keeps some 1x1 helper windows of that kind mapped.)
popup_list() {
  local id info
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    w=$(sed -n 's/.*Width: //p' <<<"$info") h=$(sed -n 's/.*Height: //p' <<<"$info")
    [ "$w" -gt 8 ] && [ "$h" -gt 8 ] && echo "$id ${w}x$h"
  done
}
popups() { popup_list | wc -l; }

# Drags from the drag source at the top left to page point X Y, then waits
# for the source to see the drag end.
drag_to() {
  local out=$work/drag-$RANDOM.txt
  "$drag_source" "${@:3}" >"$out" 2>&1 &
  local source=$!
  pids+=("$source")
  wait_until 100 grep -qs '^ready' "$out" || fail "the drag source did not start"
  read -r tx ty < <(at "$1" "$2")
  xdotool mousemove 60 60 sleep 0.2 mousedown 1 sleep 0.1
  for step in 70 90 120 200; do xdotool mousemove "$step" "$step" sleep 0.05; done
  xdotool mousemove "$((tx - 10))" "$((ty - 10))" sleep 0.2 mousemove "$tx" "$ty" sleep 0.3 \
    mousemove "$((tx + 2))" "$((ty + 2))" sleep 0.3 mouseup 1
  wait_until 50 grep -qs '^ended' "$out" || fail "the drag did not end"
  kill "$source" 2>/dev/null
  wait "$source" 2>/dev/null
}

# --- 1. A file:// page and a link dropped onto the rows change nothing.
cat >"$work/dropped.html" <<'HTML'
<!doctype html><body style="background:#ff00ff"><p>dropped page</p><script>
const message = {kind: 'invoke', id: 1, cmd: 'warn', args: {msg: 'the dropped page ran'}};
try { window.__MORVANE_TRANSPORT__.send(JSON.stringify(message)); } catch (e) {}
try { window.webkit.messageHandlers.morvane.postMessage(JSON.stringify(message)); } catch (e) {}
</script></body>
HTML
drag_to "$row_x" "$row_y" --uris "file://$work/dropped.html"
drag_to "$row_x" "$row_y" --uris "http://127.0.0.1:$web_port/linked.html"
sleep 1
wait_until 30 main_screen || fail "the main screen is gone after the drops"
[ "$(count 255,0,255 1280 720 0 0)" -eq 0 ] || fail "the dropped page is shown"
log_has 'the dropped page ran' && fail "the dropped page's command ran"
log_has 'refused a navigation' && fail "a drop started a navigation: $(log_text | grep 'refused a navigation')"
grep -q '^request' "$work/web.txt" && fail "the dropped link was fetched: $(grep '^request' "$work/web.txt")"
save window_page_guard_dropped
echo "ok (${SECONDS}s): a dropped file:// page and link leave the main screen; the page's command never runs"

# --- 2. Text dropped onto the search field is inserted: no row matches it.
drag_to "$search_x" "$search_y" --text "zzqxv"
no_rows() { snap && [ "$(ping_dot "$GREEN" 0)" -eq 0 ]; }
wait_until 30 no_rows || fail "the dropped text did not reach the search field"
# Emptying the field with the keyboard brings the rows back.
read -r sx sy < <(at "$search_x" "$search_y")
xdotool mousemove "$sx" "$sy" click 1 sleep 0.2 key ctrl+a BackSpace
wait_until 30 main_screen || fail "the rows did not come back after the search field was emptied"
echo "ok (${SECONDS}s): text dropped onto the search field is inserted there"

# --- 3. Right clicks: no menu on a row; only editing items in the search field.
[ "$(popups)" -eq 0 ] || fail "a pop-up is open before the right clicks: $(popup_list)"
read -r rx ry < <(at "$row_x" "$row_y")
xdotool mousemove "$rx" "$ry" click 3
sleep 0.7
[ "$(popups)" -eq 0 ] || fail "a right click on a row opened a menu"
xdotool mousemove "$sx" "$sy" click 3
wait_until 30 test "$(popups)" -ge 1 || fail "a right click on the search field opened no menu"
import -window root "$artifacts/window_page_guard_menu.png" 2>/dev/null
menu=$(log_text | grep -F 'text field menu reduced to:' | tail -n 1)
echo "$menu" | grep -q 'Paste' || fail "the search field's menu has no Paste: $menu"
echo "$menu" | grep -Eqi 'reload|back|forward|stop|open|inspect|download' &&
  fail "the search field's menu offers navigation: $menu"
xdotool key Escape
wait_until 30 test "$(popups)" -eq 0 || fail "the menu did not close"
echo "ok (${SECONDS}s): no menu on a row; the search field's menu: ${menu#*reduced to: }"

# --- 4. The keys that reload or navigate in a browser, on the page (an empty
# spot of the filter bar, which selects nothing) and in the search field.
read -r px py < <(at 900 4)
xdotool mousemove "$px" "$py" click 1 sleep 0.3
xdotool key F5 sleep 0.3 key ctrl+r sleep 0.3 key alt+Left sleep 0.3 key BackSpace sleep 0.3
xdotool mousemove "$sx" "$sy" click 1 sleep 0.3
xdotool key F5 sleep 0.3 key ctrl+r sleep 0.3 key alt+Left sleep 0.3 key BackSpace sleep 1
for command in load_servers load_mods load_maps load_subbed_mods; do
  [ "$(log_count "$command: OK")" -eq 1 ] ||
    fail "'$command: OK' logged $(log_count "$command: OK") times: the page was loaded again"
done
wait_until 30 main_screen || fail "the main screen is gone after the keys"
echo "ok (${SECONDS}s): F5, Ctrl+R, Alt+Left and Backspace neither reload nor navigate; the loads ran once"

# --- 5. The program still answers its own page: a row's refresh comes back.
# Nothing answers A2S here, so the answer marks the server offline and its
# ping dot turns from green to grey.
GREY=107,114,128
read -r bx by < <(at 1258 "$(( $(row_y 0) + 16 ))")
xdotool mousemove "$bx" "$by" click 1
refreshed() { snap && [ "$(ping_dot "$GREY" 0)" -ge 8 ] && [ "$(ping_dot "$GREEN" 0)" -eq 0 ]; }
wait_until 150 refreshed || fail "the first row's refresh was not answered"
save window_page_guard_end
echo "ok (${SECONDS}s): the program still answers its own page"
