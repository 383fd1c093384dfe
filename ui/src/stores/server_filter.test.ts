import { describe, expect, it } from 'vitest';
import { makeServer } from '../test_support/servers';
import type { Server } from './server';
import { compileFilter, defaultFilter, LowerTexts, type FilterTest, type ServerFilter } from './server_filter';

function firstFailure(filter: Partial<ServerFilter>, server: Partial<Server>): FilterTest | null {
  const full = { ...defaultFilter(), ...filter };
  const record = makeServer(server);
  const answer = compileFilter(full)(record);
  // With the lower-cased texts read beforehand from a list, at the record's position there, the same answer.
  const list = [makeServer({ name: 'Other ÄÖÜ', map: 'ChernarusPlus' }), record];
  expect(compileFilter(full, new LowerTexts(list))(record, 1)).toBe(answer);
  return answer;
}

describe('ServerFilter', () => {
  it('lets every ordinary server through by default', () => {
    expect(firstFailure({}, {})).toBeNull();
  });

  it.each<[string, Partial<ServerFilter>, Partial<Server>, FilterTest | null]>([
    ['flags 3 is a fake population', {}, { flags: 3 }, 'fakePop'],
    ['flags 1 is not', {}, { flags: 1 }, null],
    ['fake population shown when not hidden', { hideFakePop: false }, { flags: 2 }, null],
    ['vanilla hides modded', { type: 'vanilla' }, { is_modded: true }, 'vanilla'],
    ['vanilla reads is_modded, not modded', { type: 'vanilla' }, { modded: true, is_modded: false }, null],
    ['modded hides vanilla', { type: 'modded' }, { is_modded: false }, 'modded'],
    ['playerMin 10 drops 9 players', { playerMin: 10 }, { players: 9 }, 'playerMin'],
    ['playerMin 10 keeps 10 players', { playerMin: 10 }, { players: 10 }, null],
    ['the default maximum drops 128 players', {}, { players: 128 }, 'playerMax'],
    ['the default maximum keeps 127 players', {}, { players: 127 }, null],
    ['ALPHA matches the name Alpha', { phrase: 'ALPHA' }, { name: 'Big Alpha 1', map: 'x' }, null],
    ['ALPHA matches the map alpha', { phrase: 'ALPHA' }, { name: 'x', map: 'alphaland' }, null],
    ['the phrase matches neither', { phrase: 'beta' }, { name: 'Alpha', map: 'chernarusplus' }, 'phrase'],
    ['the phrase lower-cases beyond ASCII', { phrase: 'ÄÖÜ' }, { name: 'x äöü y' }, null],
    ['region not in the list', { includeRegions: ['NA'] }, { region: 'EU' }, 'region'],
    ['region in the list', { includeRegions: ['NA', 'EU'] }, { region: 'EU' }, null],
    ['an absent region is never contained', { includeRegions: ['EU'] }, { region: null }, 'region'],
    ['region compares exactly', { includeRegions: ['eu'] }, { region: 'EU' }, 'region'],
    ['map lower-cased before the comparison', { includeMaps: ['chernarusplus'] }, { map: 'ChernarusPlus' }, null],
    ['the chosen map id lower-cased too', { includeMaps: ['ChernarusPlus'] }, { map: 'chernarusplus' }, null],
    ['another map id', { includeMaps: ['enoch'] }, { map: 'chernarusplus' }, 'map'],
    ['both included mods present', { includeMods: [1, 2] }, { mods: [3, 2, 1] }, null],
    ['one included mod missing', { includeMods: [1, 2] }, { mods: [1] }, 'includeMods'],
    ['an absent mod list contains nothing', { includeMods: [1] }, { mods: null }, 'includeMods'],
    ['an excluded mod present', { excludeMods: [5] }, { mods: [4, 5] }, 'excludeMods'],
    ['an absent mod list is kept by exclusion', { excludeMods: [5] }, { mods: null }, null],
  ])('%s', (_label, filter, server, expected) => {
    expect(firstFailure(filter, server)).toBe(expected);
  });

  it('drops a record at the first failing test, in the fixed order', () => {
    const everything: Partial<ServerFilter> = {
      type: 'vanilla',
      playerMin: 50,
      phrase: 'nomatch',
      includeRegions: ['NA'],
      includeMaps: ['livonia'],
      includeMods: [9],
      excludeMods: [1],
    };
    const failing: Partial<Server> = { flags: 2, is_modded: true, players: 5, region: 'EU', mods: [1] };
    // Fix each failing field in turn: the next test in the order reports.
    const steps: Array<[Partial<Server>, FilterTest]> = [
      [{}, 'fakePop'],
      [{ flags: 0 }, 'vanilla'],
      [{ is_modded: false }, 'playerMin'],
      [{ players: 50 }, 'phrase'],
      [{ name: 'nomatch' }, 'region'],
      [{ region: 'NA' }, 'map'],
      [{ map: 'livonia' }, 'includeMods'],
      [{ mods: [1, 9] }, 'excludeMods'],
    ];
    let server = { ...failing };
    for (const [fix, expected] of steps) {
      server = { ...server, ...fix };
      expect(firstFailure(everything, server)).toBe(expected);
    }
    expect(firstFailure(everything, { ...server, mods: [9] })).toBeNull();
    expect(firstFailure({ playerMax: 10 }, { players: 5, flags: 0 })).toBeNull();
    expect(firstFailure({ type: 'modded', playerMax: 3 }, { players: 5 })).toBe('modded');
  });
});
