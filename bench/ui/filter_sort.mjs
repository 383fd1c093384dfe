// Every sort and filter of the server list over a 10,000-server directory in
// headless Chromium, each timed from the store call through Svelte's update
// of the rows to a forced layout. After every step the first drawn row must
// be the first server of the store's list (or no row for an empty list).
// Goal per step: median <= 8 ms and 95th percentile <= 16 ms.
//
//   node bench/ui/filter_sort.mjs [--smoke] [rounds]
//
// One line per figure: "figure NAME VALUE UNIT GOAL". --smoke (or
// MORVANE_BENCH_SMOKE=1) runs a small directory for a few rounds to show that
// the benchmark works; it fails only on errors, never on a timing. Without it
// the exit status is 1 when a goal is missed.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage, openContext, serveDirectory } from '../../ui/e2e/lib/browser.mjs';
import { addMockTransport, generateDirectory } from '../../ui/e2e/lib/mock_transport.mjs';

const args = process.argv.slice(2);
const smoke = args.includes('--smoke') || process.env.MORVANE_BENCH_SMOKE === '1';
const rounds = Number(args.find((a) => /^\d+$/.test(a)) ?? (smoke ? 3 : 40));
const count = smoke ? 1_000 : 10_000;
const seed = 20240611;
const GOAL_MEDIAN_MS = 8;
const GOAL_P95_MS = 16;
// Favourites make the first criterion of every order a real one.
const FAVOURITES = 25;

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../ui');
const outDir = join(uiDir, '.bench-dist');

// The benchmark build exposes the page's services on window.__MORVANE_BENCH__.
await buildPage(uiDir, outDir, { VITE_MORVANE_BENCH: '1' });
const server = await serveDirectory(outDir);
const browser = await openContext();
let failures = 0;
try {
  const keys = Object.keys(generateDirectory(count, seed));
  const favourites = Array.from({ length: FAVOURITES }, (_, i) => keys[Math.floor((i * keys.length) / FAVOURITES)]);
  await browser.context.addInitScript((list) => localStorage.setItem('favorites', JSON.stringify(list)), favourites);
  await addMockTransport(browser.context, { count, seed, mods: [{ id: 1559212036, name: 'CF', num_servers: 1 }] });
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(server.url);
  await page.waitForFunction(
    (n) => window.__MORVANE_BENCH__?.app.servers.registry.size === n && document.querySelector('[data-testid=server-row]'),
    count,
    { timeout: 30_000 },
  );

  const result = await page.evaluate((rounds) => {
    const { app, flushSync } = window.__MORVANE_BENCH__;
    const { servers } = app;
    let filter;
    let list = [];
    const stops = [servers.filter.subscribe((f) => (filter = f)), servers.list.subscribe((l) => (list = l))];
    const area = document.querySelector('[data-testid=row-area]');
    const errors = [];

    // One step: the store call, Svelte's update, then a layout the browser
    // must do before it answers the geometry read.
    const step = (name, run) => {
      const start = performance.now();
      run();
      flushSync();
      const firstRow = area.querySelector('.slot[style*="top: 0px"] [data-testid=server-row]');
      void firstRow?.getBoundingClientRect().top;
      const ms = performance.now() - start;
      const want = list.length === 0 ? null : `${list[0].host}:${list[0].query_port}`;
      const drawn = firstRow?.dataset.key ?? null;
      if (drawn !== want && errors.length < 5) errors.push(`${name}: first drawn row ${drawn}, the list starts with ${want}`);
      return ms;
    };
    const setFilter = (fields) => () => servers.setFilter({ ...filter, ...fields });

    // Each sort follows another one, so that every step changes the rows.
    const sorts = {
      'sort.name_asc': () => servers.sortByName('asc'),
      'sort.name_desc': () => servers.sortByName('desc'),
      'sort.players_desc': () => servers.sortByPlayers('desc'),
      'sort.players_asc': () => servers.sortByPlayers('asc'),
      'sort.ping_asc': () => servers.sortByPing('asc'),
      'sort.ping_desc': () => servers.sortByPing('desc'),
      'sort.time_asc': () => servers.sortByTime('asc'),
      'sort.time_desc': () => servers.sortByTime('desc'),
    };
    // Each filter is set and cleared again; both steps count.
    const filters = {
      'filter.phrase_keystroke': ['a', 'al', 'alp', 'alph', 'alpha', ''].map((phrase) => setFilter({ phrase })),
      'filter.region': [setFilter({ includeRegions: ['EU'] }), setFilter({ includeRegions: [] })],
      'filter.map': [setFilter({ includeMaps: ['chernarusplus'] }), setFilter({ includeMaps: [] })],
      'filter.mod': [setFilter({ includeMods: [1559212036] }), setFilter({ includeMods: [] })],
      'filter.players': [setFilter({ playerMin: 10, playerMax: 60 }), setFilter({ playerMin: 0, playerMax: 127 })],
      'filter.type': [setFilter({ type: 'vanilla' }), setFilter({ type: 'modded' }), setFilter({ type: 'none' })],
    };

    const samples = {};
    const record = (name, ms) => (samples[name] ??= []).push(ms);
    // Warm the engine's compiled paths first.
    for (let r = 0; r < 3; r++) {
      for (const [name, run] of Object.entries(sorts)) step(name, run);
      for (const [name, runs] of Object.entries(filters)) for (const run of runs) step(name, run);
    }
    for (let r = 0; r < rounds; r++) {
      for (const [name, run] of Object.entries(sorts)) record(name, step(name, run));
      for (const [name, runs] of Object.entries(filters)) for (const run of runs) record(name, step(name, run));
    }
    servers.sortByPlayers('desc');
    for (const stop of stops) stop();
    return { samples, errors };
  }, rounds);

  const quantile = (xs, q) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  };
  let worstMedian = 0;
  let worstP95 = 0;
  const line = (name, value, unit, goal) => console.log(`figure ui.${name} ${value.toFixed(2)} ${unit} ${goal}`);
  console.log(`# ${count} servers, ${rounds} rounds; each step: store call + Svelte update + forced layout`);
  for (const [name, xs] of Object.entries(result.samples)) {
    const median = quantile(xs, 0.5);
    const p95 = quantile(xs, 0.95);
    worstMedian = Math.max(worstMedian, median);
    worstP95 = Math.max(worstP95, p95);
    line(`${name}.median`, median, 'ms', `<=${GOAL_MEDIAN_MS}`);
    line(`${name}.p95`, p95, 'ms', `<=${GOAL_P95_MS}`);
  }
  line('worst.median', worstMedian, 'ms', `<=${GOAL_MEDIAN_MS}`);
  line('worst.p95', worstP95, 'ms', `<=${GOAL_P95_MS}`);
  for (const error of result.errors) {
    console.error(`error: ${error}`);
    failures++;
  }
  const met = worstMedian <= GOAL_MEDIAN_MS && worstP95 <= GOAL_P95_MS;
  console.log(`# goals ${met ? 'met' : 'missed'}${smoke ? ' (smoke run: timings not judged)' : ''}`);
  if (!smoke && !met) failures++;
} catch (error) {
  console.error(`error: ${error?.stack ?? error}`);
  failures++;
} finally {
  await browser.close();
  await server.close();
}
process.exit(failures === 0 ? 0 : 1);
