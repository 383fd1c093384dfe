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
