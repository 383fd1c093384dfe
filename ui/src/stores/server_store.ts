// The page's state about servers: the registry of every listed server, the
// filter and order, the list the server list shows, and the selection.
import { get, writable, type Readable } from 'svelte/store';
import type { UiBridge } from '../bridge/ui_bridge';
import type { FavoritesStore } from './favorites';
import { RowUpdateQueue } from './row_update_queue';
import { normalizeRecord, serverKey, type Server } from './server';
import { compileFilter, defaultFilter, LowerTexts, sameFilter, type ServerFilter } from './server_filter';
import {
  initialOrder,
  nameOrder,
  pingOrder,
  playersOrder,
  SortColumns,
  timeOrder,
  type Direction,
  type SortOrder,
} from './sort_order';

export interface ServerStore {
  /** Every server by Server key, in insertion order; only grows. */
  readonly registry: ReadonlyMap<string, Server>;
  readonly filter: Readable<ServerFilter>;
  readonly order: Readable<SortOrder>;
  readonly list: Readable<Server[]>;
  readonly selected: Readable<Server | null>;

  /** Reads the directory into the registry; `answered` is called once the answer has arrived, before its text is read. */
  loadDirectory(answered?: () => void): Promise<void>;
  refreshServer(key: string): Promise<void>;
  applyFilterAndSort(): void;
  setFilter(filter: ServerFilter): void;
  setOrder(order: SortOrder): void;
  sortByName(d: Direction): void;
  sortByPlayers(d: Direction): void;
  sortByPing(d: Direction): void;
  sortByTime(d: Direction): void;
  selectServer(server: Server | null): void;
}

export interface ServerStoreOptions {
  bridge: UiBridge;
  favorites: FavoritesStore;
  /** Where a rejected refresh is reported; the page's error console by default. */
  reportError?: (reason: unknown) => void;
  rowUpdateDelayMs?: number;
}

export function createServerStore(options: ServerStoreOptions): ServerStore {
  const { bridge, favorites } = options;
  const reportError = options.reportError ?? ((reason: unknown) => console.error(reason));

  const registry = new Map<string, Server>();
  const filter = writable<ServerFilter>(defaultFilter());
  const order = writable<SortOrder>(initialOrder());
  const list = writable<Server[]>([]);
  const selected = writable<Server | null>(null);

  // The shown list and where each Server key stands in it; rebuilt lazily
  // after every new list, kept valid by in-place replacement.
  let shown: Server[] = [];
  let shownIndex: Map<string, number> | null = null;

  function indexOfShown(key: string): number | undefined {
    if (shownIndex === null) {
      shownIndex = new Map();
      shown.forEach((s, i) => {
        const k = serverKey(s);
        if (!shownIndex!.has(k)) shownIndex!.set(k, i);
      });
    }
    return shownIndex.get(key);
  }

  // The registry's records as a list, with what orders and tests read from
  // them, kept while the records do not change.
  let records: { servers: Server[]; columns: SortColumns; texts: LowerTexts } | null = null;
  // Positions in that list in the current order, kept while neither the
  // records nor the order nor the favourites change.
  let ordered: { order: SortOrder; favorites: readonly string[]; positions: Uint32Array } | null = null;
  // Which positions pass the filter, kept while neither the records nor the
  // filter change: a new order only picks the passing records again, and
  // the same filter again (the filter bar writes each of its defaults once
  // as it is made) announces the same records without testing them again.
  // Ordering the whole and then picking gives the order of the passing
  // records alone, as every comparison involves just the two records.
  let passing: { filter: ServerFilter; passes: Uint8Array } | null = null;

  function registryChanged(): void {
    records = null;
    ordered = null;
    passing = null;
  }

  function registryRecords(): { servers: Server[]; columns: SortColumns; texts: LowerTexts } {
    if (records === null) {
      const servers = [...registry.values()];
      records = { servers, columns: new SortColumns(servers), texts: new LowerTexts(servers) };
    }
    return records;
  }

  function applyFilterAndSort(): void {
    const currentFilter = get(filter);
    const currentOrder = get(order);
    const currentFavorites = favorites.current();
    const { servers, columns, texts } = registryRecords();
    let changed = false;
    if (ordered === null || ordered.order !== currentOrder || ordered.favorites !== currentFavorites) {
      ordered = {
        order: currentOrder,
        favorites: currentFavorites,
        positions: columns.positions(currentOrder, currentFavorites),
      };
      changed = true;
    }
    if (passing === null || !sameFilter(passing.filter, currentFilter)) {
      const test = compileFilter(currentFilter, texts);
      const passes = new Uint8Array(servers.length);
      for (let i = 0; i < servers.length; i++) passes[i] = test(servers[i], i) === null ? 1 : 0;
      // A copy, so that a list changed in place later still counts as a change.
      const { includeRegions, includeMaps, includeMods, excludeMods } = currentFilter;
      const copy = {
        ...currentFilter,
        includeRegions: [...includeRegions],
        includeMaps: [...includeMaps],
        includeMods: [...includeMods],
        excludeMods: [...excludeMods],
      };
      passing = { filter: copy, passes };
      changed = true;
    }
    if (changed) {
      const { positions } = ordered;
      const { passes } = passing;
      const next: Server[] = [];
      for (let k = 0; k < positions.length; k++) {
        const i = positions[k];
        if (passes[i] === 1) next.push(servers[i]);
      }
      shown = next;
      shownIndex = null;
    }
    list.set(shown);
  }

  function flushRows(records: Server[]): void {
    let listChanged = false;
    if (records.length > 0) registryChanged();
    for (const record of records) {
      const key = serverKey(record);
      registry.set(key, record);
      const at = indexOfShown(key);
      if (at !== undefined) {
        shown[at] = record;
        listChanged = true;
      }
      const current = get(selected);
      if (current !== null && current !== record && serverKey(current) === key) selected.set(record);
    }
    // The list is neither filtered nor ordered again: a refreshed server
    // stays where it stood.
    if (listChanged) list.set(shown);
  }

  const queue = new RowUpdateQueue<Server>(flushRows, options.rowUpdateDelayMs ?? 10);

  function setOrder(next: SortOrder): void {
    order.set(next);
    applyFilterAndSort();
  }

  return {
    registry,
    filter: { subscribe: filter.subscribe },
    order: { subscribe: order.subscribe },
    list: { subscribe: list.subscribe },
    selected: { subscribe: selected.subscribe },

    async loadDirectory(answered?: () => void) {
      const text = await bridge.invoke('load_servers', {}, answered);
      const directory: unknown = JSON.parse(text);
      if (directory === null || typeof directory !== 'object' || Array.isArray(directory)) {
        throw new Error('the directory is not a JSON object');
      }
      const records = directory as Record<string, unknown>;
      for (const key in records) {
        if (!Object.hasOwn(records, key)) continue;
        const record = normalizeRecord(records[key]);
        // Not measured from this computer yet.
        record.ping = -1;
        registry.set(key, record);
      }
      registryChanged();
      applyFilterAndSort();
    },

    async refreshServer(key: string) {
      const record = registry.get(key);
      if (!record) return;
      record.refreshing = true;
      queue.put(record);
      let answer: unknown = null;
      try {
        answer = await bridge.invoke('refresh', { addr: key });
      } catch (reason) {
        reportError(reason);
      }
      let result: Server;
      if (answer !== null && typeof answer === 'object' && !Array.isArray(answer)) {
        result = answer as Server;
      } else {
        // The old record stays; if another refresh of the same server came
        // back meanwhile, its newer record stays instead of this stale one.
        result = queue.latest((r) => serverKey(r) === key) ?? registry.get(key) ?? record;
      }
      result.refreshing = false;
      queue.put(result);
    },

    applyFilterAndSort,
    setFilter(next: ServerFilter) {
      filter.set(next);
      applyFilterAndSort();
    },
    setOrder,
    sortByName: (d) => setOrder(nameOrder(d)),
    sortByPlayers: (d) => setOrder(playersOrder(d)),
    sortByPing: (d) => setOrder(pingOrder(d)),
    sortByTime: (d) => setOrder(timeOrder(d)),
    selectServer: (server) => selected.set(server),
  };
}
