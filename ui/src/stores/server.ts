// The server record as the native side sends it, plus the page's own
// `refreshing` flag (true while a refresh of that server runs).

export interface Server {
  name: string;
  host: string;
  game_port: number;
  query_port: number;
  country: string | null;
  region: string | null;
  flags: number;
  players: number;
  slots: number;
  queue: number;
  map: string;
  time: string;
  is_1pp: boolean;
  day_factor: number | null;
  day_length: number | null;
  night_factor: number | null;
  night_length: number | null;
  modded: boolean;
  is_modded: boolean;
  is_passworded: boolean | null;
  mods: number[] | null;
  ping: number | null;
  offline: boolean;
  refreshing?: boolean;
}

/** The Server key: host ":" query_port. */
export function serverKey(server: Pick<Server, 'host' | 'query_port'>): string {
  return `${server.host}:${server.query_port}`;
}

/** The record's fields in their declared order: the order of the array form. */
export const SERVER_FIELDS = [
  'name', 'host', 'game_port', 'query_port', 'country', 'region', 'flags', 'players', 'slots',
  'queue', 'map', 'time', 'is_1pp', 'day_factor', 'day_length', 'night_factor', 'night_length',
  'modded', 'is_modded', 'is_passworded', 'mods', 'ping', 'offline',
] as const;

/**
 * The directory text carries each record as the service sent it: an object,
 * possibly without its optional fields, or an array of the 23 values in field
 * order. The page works on objects with every field present (absent → null);
 * fields it does not know are kept. A float field beyond the 32-bit range
 * (the directory writes an overflowed factor as 1e39) is absent, as the
 * native side sends it after a refresh.
 */
export function normalizeRecord(value: unknown): Server {
  // Every record is built as one literal of the fields in declared order, so
  // that all records share one shape (ten thousand of them are read at
  // start-up, and every sort and filter walks them).
  let v: Record<string, unknown> | unknown[] | null = null;
  if (Array.isArray(value)) v = value;
  else if (value !== null && typeof value === 'object') v = value as Record<string, unknown>;
  const at = (field: (typeof SERVER_FIELDS)[number], i: number): unknown =>
    v === null ? null : ((Array.isArray(v) ? v[i] : v[field]) ?? null);
  const record = {
    name: at('name', 0),
    host: at('host', 1),
    game_port: at('game_port', 2),
    query_port: at('query_port', 3),
    country: at('country', 4),
    region: at('region', 5),
    flags: at('flags', 6),
    players: at('players', 7),
    slots: at('slots', 8),
    queue: at('queue', 9),
    map: at('map', 10),
    time: at('time', 11),
    is_1pp: at('is_1pp', 12),
    day_factor: float32(at('day_factor', 13)),
    day_length: float32(at('day_length', 14)),
    night_factor: float32(at('night_factor', 15)),
    night_length: float32(at('night_length', 16)),
    modded: at('modded', 17),
    is_modded: at('is_modded', 18),
    is_passworded: at('is_passworded', 19),
    mods: at('mods', 20),
    ping: at('ping', 21),
    offline: at('offline', 22),
  } as Record<string, unknown>;
  if (v !== null && !Array.isArray(v)) {
    for (const key in v) if (!(key in record) && Object.hasOwn(v, key)) record[key] = v[key];
  }
  return record as unknown as Server;
}

/** A number beyond the 32-bit float range reads as absent. */
function float32(value: unknown): unknown {
  return typeof value === 'number' && !Number.isFinite(Math.fround(value)) ? null : value;
}
