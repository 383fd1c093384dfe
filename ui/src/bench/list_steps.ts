// The server list's sort and filter steps, as the benchmarks time them in
// Chromium (bench/ui) and in the program's own window (bench/ui_webkit):
// each from the store call through Svelte's update of the rows to the
// layout the browser does for them (the paint of the next frame is not in
// it). After every step the first drawn row must be the first server of the
// store's list (or no row for an empty list). Only the benchmark builds of
// the page contain this file.
import { flushSync } from 'svelte';
import type { PageServices } from '../page_services';
import { serverKey, type Server } from '../stores/server';
import type { ServerFilter } from '../stores/server_filter';

/** Favourites make the first criterion of every order a real one. */
const FAVOURITES = 25;
/** Rounds run first and not counted, so that the engine has compiled its paths. */
const WARM_ROUNDS = 3;

export interface StepSamples {
  /** Milliseconds of each step, by step name, in the order run. */
  samples: Record<string, number[]>;
  /** Steps after which the first drawn row was not the list's first server. */
  errors: string[];
}

/** Adds favourites spread over the registry, unless there are some already. */
function addFavourites(app: PageServices): void {
  if (app.favorites.current().length > 0) return;
  const keys = [...app.servers.registry.keys()];
  for (let i = 0; i < FAVOURITES && i < keys.length; i++) {
    app.favorites.add(keys[Math.floor((i * keys.length) / FAVOURITES)]);
  }
}

/** Every step `rounds` times (after the warm-up rounds); the list ends in its first order. */
export function runListSteps(app: PageServices, rounds: number): StepSamples {
  const { servers } = app;
  addFavourites(app);
  let filter: ServerFilter = undefined!;
  let list: Server[] = [];
  const stops = [servers.filter.subscribe((f) => (filter = f)), servers.list.subscribe((l) => (list = l))];
  const area = document.querySelector<HTMLElement>('[data-testid=row-area]')!;
  const errors: string[] = [];

  const step = (name: string, run: () => void): number => {
    const start = performance.now();
    run();
    flushSync();
    // A geometry read: the browser lays the rows out before it answers.
    const firstRow = area.querySelector<HTMLElement>('.slot[style*="top: 0px"] [data-testid=server-row]');
    void firstRow?.getBoundingClientRect().top;
    const ms = performance.now() - start;
    const want = list.length === 0 ? null : serverKey(list[0]);
    const drawn = firstRow?.dataset.key ?? null;
    if (drawn !== want && errors.length < 5)
      errors.push(`${name}: first drawn row ${drawn}, the list starts with ${want}`);
    return ms;
  };
  const setFilter = (fields: Partial<ServerFilter>) => () => servers.setFilter({ ...filter, ...fields });

  // Each sort follows another one, so that every step changes the rows.
  const sorts: Record<string, () => void> = {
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
  const filters: Record<string, Array<() => void>> = {
    'filter.phrase_keystroke': ['a', 'al', 'alp', 'alph', 'alpha', ''].map((phrase) => setFilter({ phrase })),
    'filter.region': [setFilter({ includeRegions: ['EU'] }), setFilter({ includeRegions: [] })],
    'filter.map': [setFilter({ includeMaps: ['chernarusplus'] }), setFilter({ includeMaps: [] })],
    'filter.mod': [setFilter({ includeMods: [1559212036] }), setFilter({ includeMods: [] })],
    'filter.players': [setFilter({ playerMin: 10, playerMax: 60 }), setFilter({ playerMin: 0, playerMax: 127 })],
    'filter.type': [setFilter({ type: 'vanilla' }), setFilter({ type: 'modded' }), setFilter({ type: 'none' })],
  };

  const samples: Record<string, number[]> = {};
  for (let r = 0; r < WARM_ROUNDS + rounds; r++) {
    const record = (name: string, ms: number) => {
      if (r >= WARM_ROUNDS) (samples[name] ??= []).push(ms);
    };
    for (const [name, run] of Object.entries(sorts)) record(name, step(name, run));
    for (const [name, runs] of Object.entries(filters)) for (const run of runs) record(name, step(name, run));
  }
  servers.sortByPlayers('desc');
  flushSync();
  for (const stop of stops) stop();
  return { samples, errors };
}

/**
 * Frame times while the list is scrolled: from `start`, the time between
 * two animation frames for every frame in which the row area scrolled,
 * until `stop` resolves.
 */
export async function recordScrollFrames(start: Promise<void>, stop: Promise<void>): Promise<number[]> {
  const area = document.querySelector<HTMLElement>('[data-testid=row-area]')!;
  await start;
  let scrolled = false;
  const onScroll = () => (scrolled = true);
  area.addEventListener('scroll', onScroll, { passive: true });
  const frames: number[] = [];
  let running = true;
  let last: number | null = null;
  const frame = (now: number) => {
    if (!running) return;
    if (last !== null && scrolled) frames.push(now - last);
    scrolled = false;
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  await stop;
  running = false;
  area.removeEventListener('scroll', onScroll);
  return frames;
}
