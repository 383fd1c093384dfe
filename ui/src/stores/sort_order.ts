// Orders of the server list: criteria with directions, applied with the
// stable multi-key ordering of lodash (false before true, numbers by value,
// texts by UTF-16 code units, null after present values, NaN after all;
// all of it reversed for "desc").
import orderBy from 'lodash-es/orderBy';
import { serverKey, type Server } from './server';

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

/** The records in the given order; `favorites` is read at this moment. */
export function sortServers(servers: Server[], order: SortOrder, favorites: readonly string[]): Server[] {
  const favoriteKeys = new Set(favorites);
  const iteratees = order.map(({ key }) => {
    switch (key) {
      case 'favorite':
        return (s: Server) => favoriteKeys.has(serverKey(s));
      case 'timeMinutes':
        return (s: Server) => timeMinutes(s.time);
      default:
        return (s: Server) => s[key];
    }
  });
  return orderBy(servers, iteratees, order.map((c) => c.direction));
}
