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
  'name',
  'host',
  'game_port',
  'query_port',
  'country',
  'region',
  'flags',
  'players',
  'slots',
  'queue',
  'map',
  'time',
  'is_1pp',
  'day_factor',
  'day_length',
  'night_factor',
  'night_length',
  'modded',
  'is_modded',
  'is_passworded',
  'mods',
  'ping',
  'offline',
] as const;

/**
 * The directory text carries each record as the service sent it: an object,
 * possibly without its optional fields, or an array of the 23 values in field
 * order. The page works on objects with every field present (absent → null);
 * fields it does not know are kept. A float field holds the 32-bit float
 * nearest to the directory's number, the value a refresh brings back (0.005
 * becomes 0.004999999888241291, which shows as "0.00x" both before and after
 * a refresh); one beyond the 32-bit range (the directory writes an overflowed
 * factor as 1e39) is absent, as the native side sends it after a refresh.
 *
 * An object is completed in place and returned: ten thousand records are
 * read at start-up, and copying each would double the young objects the
 * collector has to move.
 */
export function normalizeRecord(value: unknown): Server {
  let record: Record<string, unknown>;
  if (Array.isArray(value)) {
    record = {};
    for (let i = 0; i < SERVER_FIELDS.length; i++) record[SERVER_FIELDS[i]] = value[i] ?? null;
  } else if (value !== null && typeof value === 'object') {
    record = value as Record<string, unknown>;
    for (const field of SERVER_FIELDS) if (record[field] === undefined) record[field] = null;
  } else {
    record = {};
    for (const field of SERVER_FIELDS) record[field] = null;
  }
  for (const field of FLOAT_FIELDS) {
    const v = record[field];
    if (typeof v !== 'number') continue;
    const float = Math.fround(v);
    record[field] = Number.isFinite(float) ? float : null;
  }
  return record as unknown as Server;
}

/** The fields the native side holds as 32-bit floats. */
const FLOAT_FIELDS = ['day_factor', 'day_length', 'night_factor', 'night_length'] as const;
