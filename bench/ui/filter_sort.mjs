// Every sort and filter of the server list over a 10,000-server directory,
// in headless Chromium and, when the build has it, in the program's own
// window (WebKitGTK under Xvfb, bench/ui_webkit), with the same timed steps
// (ui/src/bench/list_steps.ts): each from the store call through Svelte's
// update of the rows to the layout of the rows. After every step the first
// drawn row must be the first server of the store's list (or no row for an
// empty list). In the window it also times the frames of a scroll with the
// mouse wheel. Goal per step, in both engines: median <= 5 ms and 95th
// percentile <= 12 ms.
//
//   node bench/ui/filter_sort.mjs [--smoke] [rounds]
//
// The window's program is $MORVANE_BUILD_DIR/bench/ui_webkit/morvane_list_bench
// (default build/); without it only Chromium runs. One BENCH line per figure
// (see scripts/bench), both engines' lines of a figure next to each other.
// --smoke (or MORVANE_BENCH_SMOKE=1) runs a small directory for a few rounds
// to show that the benchmark works. The exit status speaks of errors only (a
// wrong first row, a crash), never of a timing.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { buildPage, openContext, serveDirectory } from '../../ui/e2e/lib/browser.mjs';
import { addMockTransport } from '../../ui/e2e/lib/mock_transport.mjs';

const args = process.argv.slice(2);
const smoke = args.includes('--smoke') || process.env.MORVANE_BENCH_SMOKE === '1';
const rounds = Number(args.find((a) => /^\d+$/.test(a)) ?? (smoke ? 3 : 40));
const count = smoke ? 1_000 : 10_000;
const seed = 20240611;
const GOAL_MEDIAN_MS = 5;
const GOAL_P95_MS = 12;
// One frame at 60 Hz, and the 95th percentile within two.
const GOAL_FRAME_MEDIAN_MS = 16.7;
const GOAL_FRAME_P95_MS = 33.4;

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const uiDir = join(repo, 'ui');
const outDir = join(uiDir, '.bench-dist');
const build = resolve(repo, process.env.MORVANE_BUILD_DIR ?? 'build');
const windowProgram = join(build, 'bench/ui_webkit/morvane_list_bench');
const windowTools = [join(build, 'tools/directory-server/directory-server'), join(build, 'tools/world/morvane-world')];
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};

/** The steps in headless Chromium, with the page's services driven through its bench hook. */
async function chromiumSteps() {
  // The benchmark build exposes the page's services on window.__MORVANE_BENCH__.
  await buildPage(uiDir, outDir, { VITE_MORVANE_BENCH: '1' });
  const server = await serveDirectory(outDir);
  const browser = await openContext();
  try {
    await addMockTransport(browser.context, { count, seed, mods: [{ id: 1559212036, name: 'CF', num_servers: 1 }] });
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto(server.url);
    await page.waitForFunction(
      (n) => window.__MORVANE_BENCH__?.app.servers.registry.size === n && document.querySelector('[data-testid=server-row]'),
      count,
      { timeout: 30_000 },
    );
    return await page.evaluate((rounds) => window.__MORVANE_BENCH__.runListSteps(rounds), rounds);
  } finally {
    await browser.close();
    await server.close();
  }
}

/** The steps and the wheel scroll in the program's window, as bench/ui_webkit/list_window_bench.sh prints them. */
async function windowSteps() {
  const { stdout } = await promisify(execFile)(
    'bash',
    [join(repo, 'bench/ui_webkit/list_window_bench.sh'), windowProgram, ...windowTools, '127.0.0.1', '38089', String(count)],
    { maxBuffer: 64 << 20, timeout: 900_000 },
  );
  const value = (name) => {
    const line = stdout.split('\n').find((l) => l.startsWith(`${name} `));
    if (!line) throw new Error(`the window benchmark printed no ${name}`);
    return JSON.parse(line.slice(name.length + 1));
  };
  return { ...value('steps'), frames: value('frames') };
}

let failures = 0;
const line = (figure, value, unit, goal, limit) =>
  console.log(
    `BENCH ${JSON.stringify({ figure, value: Number(value.toFixed(3)), unit, reference: null, ratio: null, goal, pass: smoke ? null : value <= limit })}`,
  );
const results = [];
try {
  console.log(`# load before Chromium: ${load()}`);
  results.push({ engine: 'Chromium', ...(await chromiumSteps()) });
  if (windowTools.concat(windowProgram).every((p) => existsSync(p))) {
    console.log(`# load before the window: ${load()}`);
    results.push({ engine: 'WebKitGTK', ...(await windowSteps()) });
  } else {
    console.error(`note: ${windowProgram} is not built; the window's figures are left out`);
  }
  console.log(`# load after: ${load()}`);
  // The machine's load beside the figures: other work on it shows in every timing.
  console.log(
    `BENCH ${JSON.stringify({ figure: 'ui.load_average_1min (at the end)', value: Number(loadavg()[0].toFixed(2)), unit: '', reference: null, ratio: null, goal: '', pass: null })}`,
  );
  console.log(`# ${count} servers, ${rounds} rounds; each step: store call + Svelte update + layout of the rows`);
  for (const { engine, errors } of results) {
    for (const error of errors) {
      console.error(`error (${engine}): ${error}`);
      failures++;
    }
  }
  const worst = results.map(() => ({ median: 0, p95: 0 }));
  for (const name of Object.keys(results[0].samples)) {
    for (const [stat, q, goal] of [['median', 0.5, GOAL_MEDIAN_MS], ['p95', 0.95, GOAL_P95_MS]]) {
      results.forEach(({ engine, samples }, k) => {
        const value = quantile(samples[name], q);
        worst[k][stat] = Math.max(worst[k][stat], value);
        line(`ui.${name}.${stat} (${engine})`, value, 'ms', `<= ${goal} ms`, goal);
      });
    }
  }
  for (const [stat, goal] of [['median', GOAL_MEDIAN_MS], ['p95', GOAL_P95_MS]]) {
    results.forEach(({ engine }, k) => line(`ui.worst.${stat} (${engine})`, worst[k][stat], 'ms', `<= ${goal} ms`, goal));
  }
  for (const { engine, frames } of results.filter((r) => r.frames)) {
    if (frames.length === 0) throw new Error('the wheel scroll drew no frame');
    console.log(`# ${engine}: ${frames.length} frames while scrolling`);
    line(`ui.scroll_frame.median (${engine})`, quantile(frames, 0.5), 'ms', `<= ${GOAL_FRAME_MEDIAN_MS} ms`, GOAL_FRAME_MEDIAN_MS);
    line(`ui.scroll_frame.p95 (${engine})`, quantile(frames, 0.95), 'ms', `<= ${GOAL_FRAME_P95_MS} ms`, GOAL_FRAME_P95_MS);
  }
} catch (error) {
  console.error(`error: ${error?.stack ?? error}`);
  failures++;
}
process.exit(failures === 0 ? 0 : 1);
