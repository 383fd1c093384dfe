// Picks the two servers the end-to-end test drives from a generated world and
// writes the Steam stand-in's state for the launch.
//
//   node pick_servers.mjs WORLD_DIR INSTALL_DIR JOURNAL STATE_OUT
//
// Prints KEY=VALUE lines on standard output:
//   refresh_row    row (from 0) of the refresh server in the list at start-up
//   launch_row     row of the launch server
//   launch_addr    host:game_port of the launch server
//   ordered_mods   its mods in the order the page launches them, blank-separated
//   subscribed     the one of them the stand-in reports as subscribed
//   stepped        the one whose download goes through visible progress steps
//   mod_argument   the game's expected -mod= argument
// Exits with 3 when no fitting pair of servers is among the first rows, so
// that the caller can try another world.
//
// The refresh server answers A2S slowly (a few hundred ms to 3 s), so its
// ping goes from the directory's -1 (a green dot) to 200 or more (red). The
// launch server is modded and passworded, with a handful of catalogue mods.
import { readFileSync, writeFileSync } from 'node:fs';

const [worldDir, installDir, journal, stateOut] = process.argv.slice(2);
const read = (name) => JSON.parse(readFileSync(`${worldDir}/${name}`, 'utf8'));
const world = read('world.json').servers;
const directory = read('servers.json');
const catalogue = new Map(read('mods.json').map((m) => [m.id, m.name]));

// The directory's records, the array form read back by field position.
const FIELDS = [
  'name', 'host', 'game_port', 'query_port', 'country', 'region', 'flags', 'players', 'slots', 'queue', 'map',
  'time', 'is_1pp', 'day_factor', 'day_length', 'night_factor', 'night_length', 'modded', 'is_modded',
  'is_passworded', 'mods', 'ping', 'offline',
];
const records = Object.values(directory).map((r) =>
  Array.isArray(r) ? Object.fromEntries(FIELDS.map((f, i) => [f, r[i]])) : r,
);

// The list at start-up: the default filter hides fake populations (flag
// bit 2) and keeps 0 to 127 players; the order is offline last, then players
// descending, ties in directory order (every ping is -1, nobody is a
// favourite). Array-form records are placed both as records and at the very
// end, and only rows that come out the same either way are used, so the
// choice holds whether or not the page reads the array form.
const FAKE_POP = 2;
const listed = (r) => (r.flags & FAKE_POP) === 0 && r.players >= 0 && r.players <= 127;
const byOrder = (a, b) => a.offline - b.offline || b.players - a.players;
const raw = Object.values(directory);
const asRecords = records.filter(listed).sort(byOrder);
const arraysLast = records.filter((r, i) => !Array.isArray(raw[i]) && listed(r)).sort(byOrder);
const VISIBLE_ROWS = 20;
const rowOf = (r) => {
  const i = asRecords.indexOf(r);
  return i >= 0 && i < VISIBLE_ROWS && arraysLast.indexOf(r) === i ? i : -1;
};

const behaviour = new Map(world.map((s) => [s.key, s]));
const top = asRecords.slice(0, VISIBLE_ROWS).filter((r) => rowOf(r) >= 0);
const sim = (r) => behaviour.get(`${r.host}:${r.query_port}`) ?? {};

const refresh = top.find((r) => {
  const s = sim(r);
  return s.behaviour === 'slow' && s.delay_ms >= 250 && s.delay_ms <= 3000 && !r.offline;
});
const launch = top.find(
  (r) =>
    sim(r).behaviour === 'answers' &&
    r.is_modded === true &&
    r.is_passworded === true &&
    Array.isArray(r.mods) &&
    r.mods.length >= 2 &&
    r.mods.length <= 12 &&
    new Set(r.mods).size === r.mods.length &&
    r.mods.every((id) => catalogue.has(id)),
);
if (!refresh || !launch) process.exit(3);

// One mod is subscribed already, another downloads in steps.
const subscribed = launch.mods[launch.mods.length - 1];
const stepped = launch.mods[0];

// The page's launch order: subscribed mods first, then the others, each
// group by catalogue name in UTF-16 order, ties in the server's order.
const byName = (a, b) => {
  const x = catalogue.get(a);
  const y = catalogue.get(b);
  return x < y ? -1 : x > y ? 1 : 0;
};
const ordered = [
  ...launch.mods.filter((id) => id === subscribed).sort(byName),
  ...launch.mods.filter((id) => id !== subscribed).sort(byName),
];

const state = {
  running: true,
  install_dir: installDir,
  persona: 'Survivor',
  journal,
  subscribed: [subscribed],
  items: [
    {
      id: stepped,
      steps: [
        { state: 32, downloaded: 0, total: 4 },
        { state: 16, downloaded: 1, total: 4 },
        { state: 16, downloaded: 3, total: 4 },
        { state: 4 },
      ],
    },
  ],
};
writeFileSync(stateOut, JSON.stringify(state, null, 1));

const out = {
  refresh_row: rowOf(refresh),
  launch_row: rowOf(launch),
  launch_addr: `${launch.host}:${launch.game_port}`,
  ordered_mods: ordered.join(' '),
  subscribed,
  stepped,
  mod_argument: '-mod=' + ordered.map((id) => `mods\\${id};`).join(''),
};
for (const [k, v] of Object.entries(out)) console.log(`${k}=${v}`);
