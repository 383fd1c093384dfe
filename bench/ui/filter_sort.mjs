// Median time of the server store's filtering and ordering over a
// 10,000-server directory in headless Chromium: a phrase typed one key at a
// time, and each sort preset. Target: under 16 ms each (one frame).
//   node bench/ui/filter_sort.mjs [rounds]
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage, openContext, serveDirectory } from '../../ui/e2e/lib/browser.mjs';
import { addMockTransport } from '../../ui/e2e/lib/mock_transport.mjs';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../ui');
const outDir = join(uiDir, '.bench-dist');
const rounds = Number(process.argv[2] ?? 25);
const TARGET_MS = 16;

// The benchmark build exposes the page's stores on window.__MORVANE_BENCH__.
await buildPage(uiDir, outDir, { VITE_MORVANE_BENCH: '1' });
const server = await serveDirectory(outDir);
const browser = await openContext();
let exitCode = 0;
try {
  await addMockTransport(browser.context, { count: 10_000, seed: 20240611 });
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(server.url);
  await page.waitForFunction(() => window.__MORVANE_BENCH__?.servers.registry.size === 10_000, null, { timeout: 30_000 });

  const results = await page.evaluate((rounds) => {
    const { servers } = window.__MORVANE_BENCH__;
    let current;
    const unsubscribe = servers.filter.subscribe((f) => (current = f));
    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return s[Math.floor(s.length / 2)];
    };
    const time = (fn) => {
      const start = performance.now();
      fn();
      return performance.now() - start;
    };
    const out = {};
    // Warm up the engine's compiled paths first.
    for (let i = 0; i < 5; i++) servers.applyFilterAndSort();

    const phrase = 'alpha';
    const keystrokes = [];
    for (let r = 0; r < rounds; r++) {
      for (let i = 1; i <= phrase.length; i++) {
        keystrokes.push(time(() => servers.setFilter({ ...current, phrase: phrase.slice(0, i) })));
      }
      servers.setFilter({ ...current, phrase: '' });
    }
    out['phrase keystroke'] = median(keystrokes);

    const presets = {
      'name asc': () => servers.sortByName('asc'),
      'name desc': () => servers.sortByName('desc'),
      'players desc': () => servers.sortByPlayers('desc'),
      'players asc': () => servers.sortByPlayers('asc'),
      'ping asc': () => servers.sortByPing('asc'),
      'ping desc': () => servers.sortByPing('desc'),
      'time asc': () => servers.sortByTime('asc'),
      'time desc': () => servers.sortByTime('desc'),
    };
    for (const [name, run] of Object.entries(presets)) {
      const samples = [];
      for (let r = 0; r < rounds; r++) samples.push(time(run));
      out[name] = median(samples);
    }
    unsubscribe();
    return out;
  }, rounds);

  console.log(`applyFilterAndSort over 10000 servers, median of ${rounds} rounds (target < ${TARGET_MS} ms):`);
  for (const [name, ms] of Object.entries(results)) {
    const verdict = ms < TARGET_MS ? 'ok' : 'OVER';
    console.log(`  ${name.padEnd(18)} ${ms.toFixed(2).padStart(7)} ms  ${verdict}`);
    if (ms >= TARGET_MS) exitCode = 1;
  }
} finally {
  await browser.close();
  await server.close();
}
process.exit(exitCode);
