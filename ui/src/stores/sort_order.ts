// Orders of the server list: criteria with directions, applied as a stable
// multi-key ordering (false before true, numbers by value, texts by UTF-16
// code units, null after present values, NaN after all and equal to NaN;
// all of it reversed for "desc"). Values of mixed kinds within one criterion
// are left to lodash's ordering, whose rules these are.
import orderBy from 'lodash-es/orderBy';
import type { Server } from './server';

export type Direction = 'asc' | 'desc';

/** A record field, or a value computed from the record. */
export type SortKey = keyof Server | 'favorite' | 'timeMinutes';

export interface SortCriterion {
  key: SortKey;
  direction: Direction;
}

export type SortOrder = SortCriterion[];

/** The in-game time "21:45" as minutes (1305); NaN when it cannot be read. */
export function timeMinutes(time: string): number {
  const [hours, minutes] = time.split(':');
  return readNumber(hours) * 60 + readNumber(minutes);
}

function readNumber(part: string | undefined): number {
  if (part === undefined || part.trim() === '') return NaN;
  return Number(part);
}

const common = (): SortOrder => [
  { key: 'favorite', direction: 'desc' },
  { key: 'offline', direction: 'asc' },
];

export function nameOrder(d: Direction): SortOrder {
  return [
    ...common(),
    { key: 'name', direction: d },
    { key: 'players', direction: d },
    { key: 'ping', direction: 'asc' },
  ];
}

export function playersOrder(d: Direction): SortOrder {
  return [...common(), { key: 'players', direction: d }, { key: 'ping', direction: 'asc' }];
}

export function pingOrder(d: Direction): SortOrder {
  return [...common(), { key: 'ping', direction: d }, { key: 'players', direction: 'desc' }];
}

export function timeOrder(d: Direction): SortOrder {
  return [...common(), { key: 'timeMinutes', direction: d }, { key: 'players', direction: 'desc' }];
}

export const initialOrder = (): SortOrder => playersOrder('desc');

/**
 * Membership of a Server key in the favourites without building the key of
 * every record: host, then query port. A favourite whose port part is not
 * the canonical text of a port number can equal no record's key.
 */
function favoriteTest(favorites: readonly string[]): ((s: Server) => boolean) | null {
  if (favorites.length === 0) return null;
  const ports = new Map<string, Set<number>>();
  for (const key of favorites) {
    const colon = key.lastIndexOf(':');
    const port = Number(key.slice(colon + 1));
    if (colon < 0 || String(port) !== key.slice(colon + 1)) continue;
    const host = key.slice(0, colon);
    let set = ports.get(host);
    if (!set) ports.set(host, (set = new Set()));
    set.add(port);
  }
  return (s) => ports.get(s.host)?.has(s.query_port) === true;
}

/**
 * One criterion read once from every record, as the ascending rank of each
 * record's value among all values (0 first; equal values share a rank):
 * present values by value (false before true, texts by UTF-16 code units),
 * then null, then undefined, then not-a-number. `null` when the values mix
 * texts with numbers or booleans, or hold other kinds.
 */
interface Column {
  ranks: Uint32Array;
  /** How many ranks there are; a column of one rank never decides. */
  size: number;
}

// Kinds of a value, in the order the absent ones rank after present values.
const PRESENT = 0;
const NULL = 1;
const UNDEFINED = 2;
const NOT_A_NUMBER = 3;

/** The widest range of whole numbers ranked through a table rather than a search. */
const TABLE_RANGE = 1 << 16;

function readColumn(servers: readonly Server[], value: (s: Server) => unknown): Column | null {
  const n = servers.length;
  const kinds = new Uint8Array(n);
  const numbers = new Float64Array(n);
  let texts: string[] | null = null;
  let sawNumber = false;
  let whole = true;
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < n; i++) {
    const v = value(servers[i]);
    if (typeof v === 'number') {
      sawNumber = true;
      if (v !== v) {
        kinds[i] = NOT_A_NUMBER;
        continue;
      }
      numbers[i] = v;
      if (v < min) min = v;
      if (v > max) max = v;
      if (whole && !Number.isInteger(v)) whole = false;
    } else if (typeof v === 'boolean') {
      sawNumber = true;
      const b = v ? 1 : 0;
      numbers[i] = b;
      if (b < min) min = b;
      if (b > max) max = b;
    } else if (typeof v === 'string') {
      (texts ??= new Array<string>(n))[i] = v;
    } else if (v === null) {
      kinds[i] = NULL;
    } else if (v === undefined) {
      kinds[i] = UNDEFINED;
    } else {
      return null;
    }
  }
  if (texts !== null && sawNumber) return null;

  // The rank of each present value among the distinct present values: texts
  // through the sorted distinct texts (the default sort compares UTF-16 code
  // units); whole numbers in a narrow range through a table; other numbers
  // by a search of the sorted distinct ones.
  let rankAt: (i: number) => number = () => 0;
  let distinct = 0;
  if (texts !== null) {
    const present = texts;
    const sorted = Array.from(new Set(present.filter((t) => t !== undefined))).sort();
    const rank = new Map<string, number>();
    sorted.forEach((t, r) => rank.set(t, r));
    distinct = sorted.length;
    rankAt = (i) => rank.get(present[i])!;
  } else if (min <= max) {
    if (whole && max - min < TABLE_RANGE) {
      const table = new Int32Array(max - min + 1).fill(-1);
      for (let i = 0; i < n; i++) if (kinds[i] === PRESENT) table[numbers[i] - min] = 0;
      for (let k = 0; k < table.length; k++) if (table[k] === 0) table[k] = distinct++;
      rankAt = (i) => table[numbers[i] - min];
    } else {
      const sorted = numbers.filter((_, i) => kinds[i] === PRESENT).sort();
      let w = 0;
      for (let k = 0; k < sorted.length; k++) if (k === 0 || sorted[k] !== sorted[w - 1]) sorted[w++] = sorted[k];
      distinct = w;
      rankAt = (i) => {
        const v = numbers[i];
        let lo = 0;
        let hi = w - 1;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (sorted[mid] < v) lo = mid + 1;
          else hi = mid;
        }
        return lo;
      };
    }
  }
  // The absent kinds that occur follow the present values, in order.
  let seen = 0;
  for (let i = 0; i < n; i++) seen |= 1 << kinds[i];
  const after = [distinct, 0, 0, 0];
  let next = distinct;
  for (const kind of [NULL, UNDEFINED, NOT_A_NUMBER]) if (seen & (1 << kind)) after[kind] = next++;
  const ranks = new Uint32Array(n);
  for (let i = 0; i < n; i++) ranks[i] = kinds[i] === PRESENT ? rankAt(i) : after[kinds[i]];
  return { ranks, size: next };
}

/**
 * The criteria of an order as comparison levels: runs of columns packed into
 * one exact double per record where their ranks fit, "desc" as the reversed
 * rank. A column of one rank is left out.
 */
function levelsOf(columns: Column[], desc: boolean[], n: number): { keys: Float64Array; span: number }[] {
  const levels: { keys: Float64Array; span: number }[] = [];
  let run: number[] = [];
  let span = 1;
  const close = () => {
    if (run.length === 0) return;
    const keys = new Float64Array(n);
    for (const c of run) {
      const { ranks, size } = columns[c];
      if (desc[c]) for (let i = 0; i < n; i++) keys[i] = keys[i] * size + (size - 1 - ranks[i]);
      else for (let i = 0; i < n; i++) keys[i] = keys[i] * size + ranks[i];
    }
    levels.push({ keys, span });
    run = [];
    span = 1;
  };
  columns.forEach((c, i) => {
    if (c.size <= 1) return;
    if (span * c.size > Number.MAX_SAFE_INTEGER) close();
    run.push(i);
    span *= c.size;
  });
  close();
  return levels;
}

/** The positions of the records ordered by the levels, the position last: a stable order. */
function orderByLevels(n: number, levels: { keys: Float64Array; span: number }[]): Uint32Array {
  const positions = new Uint32Array(n);
  // One level that leaves room for the position: the records are ordered by
  // one number each (a typed-array sort, without a comparison function).
  const only = levels.length === 0 ? { keys: new Float64Array(n), span: 1 } : levels.length === 1 ? levels[0] : null;
  if (only !== null && only.span * n <= Number.MAX_SAFE_INTEGER) {
    const keys = only.keys;
    for (let i = 0; i < n; i++) keys[i] = keys[i] * n + i;
    keys.sort();
    for (let i = 0; i < n; i++) positions[i] = keys[i] % n;
    return positions;
  }
  for (let i = 0; i < n; i++) positions[i] = i;
  positions.sort((a, b) => {
    for (const { keys } of levels) {
      const d = keys[a] - keys[b];
      if (d !== 0) return d;
    }
    return a - b;
  });
  return positions;
}

/**
 * Orders one fixed list of records, again and again: each criterion's
 * column is read from the records once and kept for later orders (the
 * favourites' column as long as the favourites list is the same array).
 * The records must not change while it is in use.
 */
export class SortColumns {
  private readonly columns = new Map<SortKey, Column | null>();
  private favoritesRead: readonly string[] | null = null;

  constructor(private readonly servers: readonly Server[]) {}

  /** The records in the given order; `favorites` is read at this moment. */
  sort(order: SortOrder, favorites: readonly string[]): Server[] {
    return Array.from(this.positions(order, favorites), (i) => this.servers[i]);
  }

  /** The positions (in the list given at construction) of the records in the given order. */
  positions(order: SortOrder, favorites: readonly string[]): Uint32Array {
    const columns: Column[] = [];
    for (const { key } of order) {
      const column = this.column(key, favorites);
      if (column === null) return this.positionsInGeneral(order, favorites);
      columns.push(column);
    }
    const desc = order.map((c) => c.direction === 'desc');
    return orderByLevels(this.servers.length, levelsOf(columns, desc, this.servers.length));
  }

  private column(key: SortKey, favorites: readonly string[]): Column | null {
    if (key === 'favorite' && favorites !== this.favoritesRead) {
      this.columns.delete(key);
      this.favoritesRead = favorites;
    }
    let column = this.columns.get(key);
    if (column === undefined) this.columns.set(key, (column = readColumn(this.servers, iteratee(key, favorites))));
    return column;
  }

  /** Values of mixed kinds within one criterion: lodash's ordering, whose rules these are. */
  private positionsInGeneral(order: SortOrder, favorites: readonly string[]): Uint32Array {
    const servers = this.servers;
    const ordered = orderBy(
      Array.from(servers, (_, i) => i),
      order.map(({ key }) => {
        const value = iteratee(key, favorites);
        return (i: number) => value(servers[i]);
      }),
      order.map((o) => o.direction),
    );
    return Uint32Array.from(ordered);
  }
}

function iteratee(key: SortKey, favorites: readonly string[]): (s: Server) => unknown {
  switch (key) {
    case 'favorite':
      return favoriteTest(favorites) ?? (() => false);
    case 'timeMinutes':
      return (s) => timeMinutes(s.time);
    default:
      return (s) => s[key];
  }
}

/** The records in the given order; `favorites` is read at this moment. */
export function sortServers(servers: Server[], order: SortOrder, favorites: readonly string[]): Server[] {
  return new SortColumns(servers).sort(order, favorites);
}
