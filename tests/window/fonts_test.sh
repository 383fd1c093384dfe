#!/usr/bin/env bash
# The names real directories carry in Chinese, Japanese, Korean, Arabic and
# Hebrew, and with emoji, draw with glyphs in the program's window, offline,
# with the fonts `scripts/setup` installs.
#
# The program shows the letters of the world generator's names in those
# scripts, one name per row, and a Latin name in the first row. It runs
# twice: with the machine's fonts, then with a font configuration that
# leaves only Noto Sans, the page's own font, which has none of those
# scripts, so that every letter of them draws as a missing glyph. The Latin
# name must draw the same both times (the two runs lay the page out alike);
# every other name must draw differently from its run with missing glyphs.
# A script whose font is missing draws the same missing-glyph boxes both
# times and fails (as the Chinese, Japanese and Korean names do with the
# fonts of `fonts-noto-cjk` rejected).
#
# Below those rows, a Hebrew name that ends in "1PP" and a Latin-first name
# with a Hebrew word, each followed by its Latin start drawn alone: with the
# machine's fonts, each name must begin at the left of its cell with exactly
# the pixels of its Latin start ("1PP" whole, at the left of the Hebrew
# words, as the name's own right-to-left direction puts it; "Alpha" at the
# left, as before).
#
#   fonts_test.sh PROGRAM DIRECTORY_SERVER WORLD_GENERATOR ARTIFACTS HOST PORT
set -uo pipefail

# A network namespace of its own where it can (see startup_test.sh).
if [ -z "${MORVANE_WINDOW_TEST_NETNS:-}" ] && command -v ip >/dev/null &&
  unshare -n true 2>/dev/null; then
  MORVANE_WINDOW_TEST_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$1") directory_server=$(realpath "$2") world_generator=$(realpath "$3")
artifacts=$(realpath -m "$4") host=$5 port=$6
title='Morvane v1.3.0'
work=$(mktemp -d /tmp/morvane-fonts.XXXXXX)
mkdir -p "$artifacts"
source "$(dirname "$(realpath "$0")")/../support/window_harness.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/window_fonts_failure.png" 2>/dev/null
  for f in "$work"/run*/err.txt "$work"/run*/logs/*.log "$work"/*.txt; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

start_xvfb 1920x1080

# --- The world generator's odd names, one server per script, busiest first
# in the order below, so that row n shows script n. A name is drawn with the
# letters of its script only (its spaces kept): a bracket or a digit beside
# them may come from another font, which would tell the two runs apart
# although every letter is missing. With as many servers as odd shapes,
# every server carries one.
"$world_generator" --servers 20 --mods 20 --out "$work/world" >/dev/null || fail "world generator"
scripts=(latin chinese japanese korean arabic hebrew emoji)
node - "$work/world/servers.json" "${scripts[@]}" >"$work/names.txt" <<'JS' || fail "no odd name for every script"
const fs = require('fs');
const [file, ...scripts] = process.argv.slice(2);
const FIELDS = ['name', 'host', 'game_port', 'query_port', 'country', 'region', 'flags', 'players',
  'slots', 'queue', 'map', 'time', 'is_1pp', 'day_factor', 'day_length', 'night_factor',
  'night_length', 'modded', 'is_modded', 'is_passworded', 'mods', 'ping', 'offline'];
const han = /\p{Script=Han}/u, kana = /[\p{Script=Hiragana}\p{Script=Katakana}ー]/u;
const hangul = /\p{Script=Hangul}/u, arabic = /\p{Script=Arabic}/u, hebrew = /\p{Script=Hebrew}/u;
const emoji = /\p{Extended_Pictographic}/u, latin = /[\p{Script=Latin}\p{Script=Common}]/u;
const either = (...res) => ({ test: (c) => res.some((r) => r.test(c)) });
// Each script: the letters drawn, and the names that carry it (and none of
// the other scripts drawn here).
const only = (re, ...not) => (n) => re.test(n) && not.every((r) => !r.test(n));
const kinds = {
  latin: { letters: latin, carries: (n) => n.startsWith('<b>') && [...n].every((c) => latin.test(c) && !emoji.test(c)) },
  chinese: { letters: han, carries: only(han, kana, hangul) },
  japanese: { letters: either(han, kana), carries: only(kana, hangul) },
  korean: { letters: hangul, carries: only(hangul, han, kana) },
  arabic: { letters: arabic, carries: only(arabic, hebrew) },
  hebrew: { letters: hebrew, carries: only(hebrew, arabic) },
  emoji: { letters: emoji, carries: (n) => n.includes('Zombie Hunters') },
};
const records = Object.entries(JSON.parse(fs.readFileSync(file, 'utf8'))).map(([key, v]) =>
  [key, Array.isArray(v) ? Object.fromEntries(FIELDS.map((f, i) => [f, v[i]])) : v]);
const kept = {};
scripts.forEach((script, i) => {
  const { letters, carries } = kinds[script];
  const found = records.find(([, r]) => carries(r.name));
  if (!found) { console.error('no name for ' + script); process.exit(1); }
  const [key, r] = found;
  const drawn = [...r.name].filter((c) => c === ' ' || letters.test(c)).join('').replace(/ +/g, ' ').trim();
  Object.assign(r, { name: drawn, players: 50 - i, slots: 60, queue: 0, flags: 0, offline: false,
    ping: null, country: 'DE', region: 'EU', is_passworded: false });
  kept[key] = r;
  console.log(`${script} ${[...drawn.replace(/ /g, '')].length} ${drawn}`);
});
const spare = records.filter(([key]) => !(key in kept));
['שרת הישרדות ישראלי 1PP', 'Alpha שרת Bravo', '1PP', 'Alpha'].forEach((name, j) => {
  const [key, r] = spare[j];
  Object.assign(r, { name, players: 50 - scripts.length - j, slots: 60, queue: 0, flags: 0, offline: false,
    ping: null, country: 'DE', region: 'EU', is_passworded: false });
  kept[key] = r;
});
fs.writeFileSync(file, JSON.stringify(kept));
JS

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

# Only Noto Sans: the machine's configuration, with every other font rejected.
cat >"$work/noto-sans-only.conf" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <selectfont>
    <rejectfont><pattern></pattern></rejectfont>
    <acceptfont><pattern><patelt name="family"><string>Noto Sans</string></patelt></pattern></acceptfont>
  </selectfont>
</fontconfig>
XML
left=$(FONTCONFIG_FILE=$work/noto-sans-only.conf fc-list : family | sort -u)
[ "$left" = "Noto Sans" ] || fail "the Noto Sans configuration leaves: $left"

rows=${#scripts[@]}
# The two names in their own direction and their Latin starts drawn alone.
hebrew_row=$rows mixed_row=$((rows + 1)) start_rows=($((rows + 2)) $((rows + 3)))
shown=$((rows + 4))
# The name cells of the rows: after the 32 px star, as wide as the names need.
names_area() { convert "$shot" -crop "700x$((32 * shown))+32+$(row_y 0)" +repage "$1"; }
# Every row has its green ping dot, and the names are alike in two shots in
# a row: the page has drawn them and holds still.
settled() {
  snap || return 1
  for ((n = 0; n < shown; n++)); do [ "$(ping_dot "$GREEN" "$n")" -ge 8 ] || return 1; done
  names_area "$work/previous.png"
  sleep 0.3
  snap && names_area "$work/now.png" &&
    [ "$(compare -metric AE "$work/now.png" "$work/previous.png" null: 2>&1)" = 0 ]
}

# Runs the program (in folder $work/$1, with the environment "${@:2}"), saves
# the name cell of each row as $work/$1-N.png, and stops it.
draw_names() {
  run=$work/$1
  mkdir -p "$run"
  (cd "$run" && exec env MORVANE_STEAM_STANDIN_STATE="$work/steam/running.json" "${@:2}" "$program" \
    >"$run/out.txt" 2>"$run/err.txt") &
  app=$!
  pids+=("$app")
  local window=
  for ((i = 0; i < 900; i++)); do
    kill -0 "$app" 2>/dev/null || fail "the program ended before showing its window ($1)"
    # Bounded: one search was once seen waiting for the X server for good.
    window=$(timeout 5 xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no visible window titled '$title' ($1)"
  read -r wx wy < <(timeout 5 xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  [ -n "$wx" ] || fail "no window position ($1)"
  # The pointer stays off the window, so that no row is drawn hovered: in a
  # corner of the screen that the window leaves free.
  for corner in "0 0" "1919 0" "0 1079" "1919 1079"; do
    read -r px py <<<"$corner"
    if ((px < wx || px >= wx + 1280 || py < wy || py >= wy + 720)); then
      xdotool mousemove "$px" "$py"
      break
    fi
  done
  wait_until 150 settled || fail "the rows are not drawn ($1)"
  save "window_fonts_$1"
  for ((n = 0; n < shown; n++)); do
    convert "$shot" -crop "700x30+32+$(($(row_y "$n") + 1))" +repage "$work/$1-$n.png"
  done
  kill "$app"
  wait "$app" 2>/dev/null
}

draw_names machine-fonts
draw_names noto-sans-only FONTCONFIG_FILE="$work/noto-sans-only.conf"

differing() { compare -metric AE "$work/machine-fonts-$1.png" "$work/noto-sans-only-$1.png" null: 2>&1; }
[ "$(differing 0)" = 0 ] || fail "the Latin name draws differently in the two runs ($(differing 0) pixels): no comparison is possible"
# A glyph and a missing-glyph box differ in far more than 10 pixels.
for ((n = 1; n < rows; n++)); do
  read -r script letters name < <(sed -n "$((n + 1))p" "$work/names.txt")
  pixels=$(differing "$n")
  [ "$pixels" -ge $((10 * letters)) ] 2>/dev/null ||
    fail "the $script name '$name' draws as with no font for it ($pixels pixels differ)"
  echo "ok: the $script name '$name' draws with glyphs ($pixels pixels differ from missing glyphs)"
done

# The Latin start drawn alone ends at X of its row's cell; the name that
# begins with it must draw the same pixels up to there (the rows compared
# have the same shade).
for pair in "$hebrew_row:${start_rows[0]}:1PP" "$mixed_row:${start_rows[1]}:Alpha"; do
  IFS=: read -r name_row start_row start <<<"$pair"
  read -r width height x y < <(convert "$work/machine-fonts-$start_row.png" -format '%@' info: | tr 'x+' '  ')
  [ "${width:-0}" -gt 8 ] || fail "'$start' alone draws nothing"
  begins() { convert "$work/machine-fonts-$1.png" -crop "$((x + width + 1))x30+0+0" +repage "$work/begins-$1.png"; }
  begins "$name_row" && begins "$start_row" || fail "cropping the name cells"
  pixels=$(compare -metric AE "$work/begins-$name_row.png" "$work/begins-$start_row.png" null: 2>&1)
  [ "$pixels" = 0 ] ||
    fail "row $name_row does not begin with '$start' drawn whole at its left ($pixels pixels differ)"
  echo "ok: row $name_row begins with '$start' drawn whole at its left"
done
