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
  return [...common(), { key: 'name', direction: d }, { key: 'players', direction: d }, { key: 'ping', direction: 'asc' }];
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
 * One criterion read once from every record. Numbers and booleans become the
 * rank of each record's value among all values (0 first in the criterion's
 * direction; equal values share a rank): present values by value (false
 * before true), then null, then undefined, then not-a-number. Texts keep
 * their values, compared by UTF-16 code units, with the absent kinds ranked
 * after them the same way. "desc" reverses the whole. `null` when the values
 * mix texts with numbers or booleans, or hold other kinds.
 */
interface Column {
  /** For a text column 0 for every present text, then the absent kinds. */
  ranks: Uint32Array;
  /** How many ranks there are; a numeric column of one rank never decides. */
  size: number;
  texts: string[] | null;
  desc: boolean;
}

// Kinds of a value, in the order the absent ones rank after present values.
const PRESENT = 0;
const NULL = 1;
const UNDEFINED = 2;
const NOT_A_NUMBER = 3;

/** The widest range of whole numbers ranked through a table rather than a search. */
const TABLE_RANGE = 1 << 16;

function readColumn(servers: Server[], value: (s: Server) => unknown, desc: boolean): Column | null {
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

  // The rank of each present value: all texts share one (they compare by
  // value later); numbers rank among the distinct numbers, through a table
  // for whole numbers in a narrow range, else by a search of the sorted ones.
  let rankOf: (v: number) => number = () => 0;
  let distinct = texts !== null || min > max ? (texts !== null ? 1 : 0) : 0;
  if (texts === null && min <= max) {
    if (whole && max - min < TABLE_RANGE) {
      const table = new Int32Array(max - min + 1).fill(-1);
      for (let i = 0; i < n; i++) if (kinds[i] === PRESENT) table[numbers[i] - min] = 0;
      for (let k = 0; k < table.length; k++) if (table[k] === 0) table[k] = distinct++;
      rankOf = (v) => table[v - min];
    } else {
      const sorted = numbers.filter((_, i) => kinds[i] === PRESENT).sort();
      let w = 0;
      for (let k = 0; k < sorted.length; k++) if (k === 0 || sorted[k] !== sorted[w - 1]) sorted[w++] = sorted[k];
      distinct = w;
      rankOf = (v) => {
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
  const size = next;
  const ranks = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const r = kinds[i] === PRESENT ? rankOf(numbers[i]) : after[kinds[i]];
    ranks[i] = desc ? size - 1 - r : r;
  }
  return { ranks, size, texts, desc };
}

/**
 * The comparison levels of an order: runs of numeric columns packed into one
 * exact double per record where their ranks fit, and text columns.
 */
type Level = { keys: Float64Array; span: number } | Column;

function levelsOf(columns: Column[], n: number): Level[] {
  const levels: Level[] = [];
  let run: Column[] = [];
  let span = 1;
  const close = () => {
    if (run.length === 0) return;
    const keys = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      let key = 0;
      for (const c of run) key = key * c.size + c.ranks[i];
      keys[i] = key;
    }
    levels.push({ keys, span });
    run = [];
    span = 1;
  };
  for (const c of columns) {
    if (c.texts !== null) {
      close();
      levels.push(c);
    } else if (c.size > 1) {
      if (span * c.size > Number.MAX_SAFE_INTEGER) close();
      run.push(c);
      span *= c.size;
    }
  }
  close();
  return levels;
}

function compareText(c: Column, a: number, b: number): number {
  const d = c.ranks[a] - c.ranks[b];
  if (d !== 0 || c.ranks[a] !== (c.desc ? c.size - 1 : 0)) return d;
  const ta = c.texts![a];
  const tb = c.texts![b];
  const t = ta < tb ? -1 : ta > tb ? 1 : 0;
  return c.desc ? -t : t;
}

const ZEROS = { keys: new Float64Array(0), span: 1 };

/**
 * Compares two record indices level by level, the index last. The usual
 * shape (numbers, one text, numbers) has a comparison of its own, free of
 * the general loop.
 */
function comparison(levels: Level[], n: number): (a: number, b: number) => number {
  const numeric = (level: Level | undefined) => (level !== undefined && 'keys' in level ? level : null);
  const textAt = levels.findIndex((level) => !('keys' in level));
  const before = textAt === 1 ? numeric(levels[0]) : textAt === 0 ? ZEROS : null;
  const after = levels.length === textAt + 1 ? ZEROS : levels.length === textAt + 2 ? numeric(levels[textAt + 1]) : null;
  if (textAt >= 0 && before !== null && after !== null) {
    const text = levels[textAt] as Column;
    const p = before.keys.length === n ? before.keys : new Float64Array(n);
    const q = after.keys.length === n ? after.keys : new Float64Array(n);
    const { ranks, texts, desc } = text;
    const presentRank = desc ? text.size - 1 : 0;
    const t = texts!;
    return (a, b) => {
      let d = p[a] - p[b];
      if (d !== 0) return d;
      d = ranks[a] - ranks[b];
      if (d !== 0) return d;
      if (ranks[a] === presentRank) {
        const ta = t[a];
        const tb = t[b];
        if (ta !== tb) return (ta < tb) !== desc ? -1 : 1;
      }
      d = q[a] - q[b];
      return d !== 0 ? d : a - b;
    };
  }
  return (a, b) => {
    for (const level of levels) {
      const d = 'keys' in level ? level.keys[a] - level.keys[b] : compareText(level, a, b);
      if (d !== 0) return d;
    }
    return a - b;
  };
}

/** The records in the given order; `favorites` is read at this moment. */
export function sortServers(servers: Server[], order: SortOrder, favorites: readonly string[]): Server[] {
  const isFavorite = favoriteTest(favorites);
  const iteratees = order.map(({ key }) => {
    switch (key) {
      case 'favorite':
        return isFavorite ?? (() => false);
      case 'timeMinutes':
        return (s: Server) => timeMinutes(s.time);
      default:
        return (s: Server) => s[key];
    }
  });

  const n = servers.length;
  const columns: Column[] = [];
  for (let c = 0; c < order.length; c++) {
    const column = readColumn(servers, iteratees[c], order[c].direction === 'desc');
    if (column === null) return orderBy(servers, iteratees, order.map((o) => o.direction));
    columns.push(column);
  }
  const levels = levelsOf(columns, n);
  const sorted = new Array<Server>(n);
  // One numeric level that leaves room for the index: the records are ordered
  // by one number each (a typed-array sort, without a comparison function).
  const only = levels.length === 0 ? { keys: new Float64Array(n), span: 1 } : levels.length === 1 ? levels[0] : null;
  if (only !== null && 'keys' in only && only.span * n <= Number.MAX_SAFE_INTEGER) {
    const keys = only.keys;
    for (let i = 0; i < n; i++) keys[i] = keys[i] * n + i;
    keys.sort();
    for (let i = 0; i < n; i++) sorted[i] = servers[keys[i] % n];
    return sorted;
  }
  // Otherwise level by level, the index last: a stable order.
  const indices = Array.from({ length: n }, (_, i) => i);
  indices.sort(comparison(levels, n));
  for (let i = 0; i < n; i++) sorted[i] = servers[indices[i]];
  return sorted;
}
