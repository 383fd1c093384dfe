// Which registry records the server list shows. The tests run in a fixed
// order and a record leaves at the first one that fails.
import type { Server } from './server';

export type ServerType = 'none' | 'vanilla' | 'modded';

export interface ServerFilter {
  phrase: string;
  includeRegions: string[];
  /** Map ids (the catalogue's `id`, the value of a server's `map`). */
  includeMaps: string[];
  includeMods: number[];
  excludeMods: number[];
  hideFakePop: boolean;
  type: ServerType;
  playerMin: number;
  playerMax: number;
}

export function defaultFilter(): ServerFilter {
  return {
    phrase: '',
    includeRegions: [],
    includeMaps: [],
    includeMods: [],
    excludeMods: [],
    hideFakePop: true,
    type: 'none',
    playerMin: 0,
    playerMax: 127,
  };
}

/** Whether two filters let the same records through: every field equal, lists element by element. */
export function sameFilter(a: ServerFilter, b: ServerFilter): boolean {
  const sameList = <T>(x: readonly T[], y: readonly T[]) => x.length === y.length && x.every((v, i) => v === y[i]);
  return (
    a.phrase === b.phrase &&
    a.hideFakePop === b.hideFakePop &&
    a.type === b.type &&
    a.playerMin === b.playerMin &&
    a.playerMax === b.playerMax &&
    sameList(a.includeRegions, b.includeRegions) &&
    sameList(a.includeMaps, b.includeMaps) &&
    sameList(a.includeMods, b.includeMods) &&
    sameList(a.excludeMods, b.excludeMods)
  );
}

/** The bit of `flags` that marks a fake population. */
const FAKE_POP = 2;

/** The name of the first failing test, or null when the record passes. */
export type FilterTest =
  | 'fakePop'
  | 'vanilla'
  | 'modded'
  | 'playerMin'
  | 'playerMax'
  | 'phrase'
  | 'region'
  | 'map'
  | 'includeMods'
  | 'excludeMods';

/**
 * The lower-cased texts the tests compare, of one fixed list of records, each
 * read once when a test first needs it: a keystroke in the search field then
 * tests every record without lower-casing every name again. The records must
 * not change while it is in use.
 */
export class LowerTexts {
  #names: string[] | null = null;
  #maps: string[] | null = null;
  #localeMaps: string[] | null = null;

  constructor(private readonly servers: readonly Server[]) {}

  names(): string[] {
    return (this.#names ??= this.servers.map((s) => s.name.toLowerCase()));
  }

  maps(): string[] {
    return (this.#maps ??= this.servers.map((s) => s.map.toLowerCase()));
  }

  localeMaps(): string[] {
    return (this.#localeMaps ??= this.servers.map((s) => s.map.toLocaleLowerCase()));
  }
}

/**
 * A test function for one filter. Lower-cased values that depend only on the
 * filter are computed once here, not per record. With `texts`, the test
 * takes the record's position in the list those texts were read from and
 * reads its lower-cased texts there.
 */
export function compileFilter(
  filter: ServerFilter,
  texts?: LowerTexts,
): (server: Server, position?: number) => FilterTest | null {
  const phrase = filter.phrase.toLowerCase();
  const { includeRegions, includeMods, excludeMods } = filter;
  const includeMaps = filter.includeMaps.map((id) => id.toLocaleLowerCase());
  const names = texts !== undefined && phrase !== '' ? texts.names() : null;
  const maps = texts !== undefined && phrase !== '' ? texts.maps() : null;
  const localeMaps = texts !== undefined && includeMaps.length > 0 ? texts.localeMaps() : null;
  return (s, position = -1) => {
    if (filter.hideFakePop && (s.flags & FAKE_POP) !== 0) return 'fakePop';
    if (filter.type === 'vanilla' && s.is_modded) return 'vanilla';
    if (filter.type === 'modded' && !s.is_modded) return 'modded';
    if (s.players < filter.playerMin) return 'playerMin';
    if (s.players > filter.playerMax) return 'playerMax';
    if (
      phrase !== '' &&
      !(names?.[position] ?? s.name.toLowerCase()).includes(phrase) &&
      !(maps?.[position] ?? s.map.toLowerCase()).includes(phrase)
    ) {
      return 'phrase';
    }
    if (includeRegions.length > 0 && (s.region === null || !includeRegions.includes(s.region))) return 'region';
    if (includeMaps.length > 0 && !includeMaps.includes(localeMaps?.[position] ?? s.map.toLocaleLowerCase())) {
      return 'map';
    }
    const mods = s.mods ?? [];
    for (const id of includeMods) if (!mods.includes(id)) return 'includeMods';
    for (const id of excludeMods) if (mods.includes(id)) return 'excludeMods';
    return null;
  };
}
