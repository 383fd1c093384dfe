// The filter bar's own state: the chosen regions, maps and mods and the
// player range. Each is an observable value that writes its field(s) into
// the store's filter whenever it is set (and once at creation, with the
// defaults). They belong to the bar, not to the panel, so closing and
// reopening the panel keeps every choice; nothing of it is stored.
import { get, writable, type Writable } from 'svelte/store';
import type { ServerFilter, ServerType } from '../stores/server_filter';
import type { ServerStore } from '../stores/server_store';

export interface RegionChoice {
  code: string;
  label: string;
}

export const REGIONS: readonly RegionChoice[] = [
  { code: 'EU', label: 'Europe' },
  { code: 'NA', label: 'North America' },
  { code: 'SA', label: 'South America' },
  { code: 'OC', label: 'Oceania' },
  { code: 'RU', label: 'Russia' },
  { code: 'AS', label: 'Asia' },
  { code: 'AF', label: 'Africa' },
];

export const PLAYER_MIN = 0;
export const PLAYER_MAX = 127;

export type PlayerRange = [number, number];

export interface FilterChoices {
  includeRegions: Writable<string[]>;
  includeMaps: Writable<string[]>;
  includeMods: Writable<number[]>;
  excludeMods: Writable<number[]>;
  /** Lower value first. */
  playerRange: Writable<PlayerRange>;
  setPhrase(phrase: string): void;
  setType(type: ServerType): void;
}

export function createFilterChoices(servers: Pick<ServerStore, 'filter' | 'setFilter'>): FilterChoices {
  // Every write replaces exactly its own field(s) of the current filter.
  const write = (fields: Partial<ServerFilter>) => servers.setFilter({ ...get(servers.filter), ...fields });

  const listWriting = <T>(field: 'includeRegions' | 'includeMaps' | 'includeMods' | 'excludeMods') => {
    const list = writable<T[]>([]);
    list.subscribe((value) => write({ [field]: value }));
    return list;
  };

  const includeRegions = listWriting<string>('includeRegions');
  const includeMaps = listWriting<string>('includeMaps');
  const includeMods = listWriting<number>('includeMods');
  const excludeMods = listWriting<number>('excludeMods');

  const playerRange = writable<PlayerRange>([PLAYER_MIN, PLAYER_MAX]);
  playerRange.subscribe(([a, b]) => write({ playerMin: Math.min(a, b), playerMax: Math.max(a, b) }));

  return {
    includeRegions,
    includeMaps,
    includeMods,
    excludeMods,
    playerRange,
    setPhrase: (phrase) => write({ phrase }),
    setType: (type) => write({ type }),
  };
}
