import orderBy from 'lodash-es/orderBy';
import { describe, expect, it } from 'vitest';
import { makeServer } from '../test_support/servers';
import { serverKey, type Server } from './server';
import {
  initialOrder,
  nameOrder,
  pingOrder,
  playersOrder,
  SortColumns,
  sortServers,
  timeMinutes,
  timeOrder,
  type SortOrder,
} from './sort_order';

const names = (servers: Server[]) => servers.map((s) => s.name);

describe('timeMinutes', () => {
  it.each([
    ['21:45', 1305],
    ['07:05', 425],
    ['0:00', 0],
    ['1:2:3', 62],
    ['21', NaN],
    ['', NaN],
    ['ab:10', NaN],
    ['12:xx', NaN],
    ['12:', NaN],
  ])('%j gives %d', (time, minutes) => {
    expect(timeMinutes(time)).toBe(minutes);
  });
});

describe('ordering rules', () => {
  const byName = (d: 'asc' | 'desc'): SortOrder => [{ key: 'name', direction: d }];

  it('orders texts by UTF-16 code units, without case folding or locale', () => {
    const servers = ['alpha', 'Zulu', 'Äpfel', 'beta', 'Alpha'].map((name) => makeServer({ name }));
    expect(names(sortServers(servers, byName('asc'), []))).toEqual(['Alpha', 'Zulu', 'alpha', 'beta', 'Äpfel']);
    expect(names(sortServers(servers, byName('desc'), []))).toEqual(['Äpfel', 'beta', 'alpha', 'Zulu', 'Alpha']);
  });

  it('puts false before true', () => {
    const servers = [makeServer({ name: 'off', offline: true }), makeServer({ name: 'on', offline: false })];
    expect(names(sortServers(servers, [{ key: 'offline', direction: 'asc' }], []))).toEqual(['on', 'off']);
  });

  it('puts absent values after present ones and not-a-number after all, reversed for desc', () => {
    const servers = [
      makeServer({ name: 'nan' }),
      makeServer({ name: 'null', ping: null }),
      makeServer({ name: 'two', ping: 2 }),
      makeServer({ name: 'one', ping: 1 }),
    ];
    const withNaN = servers.map((s) => ({ ...s, ping: s.name === 'nan' ? NaN : s.ping }));
    const ping = (d: 'asc' | 'desc'): SortOrder => [{ key: 'ping', direction: d }];
    expect(names(sortServers(withNaN, ping('asc'), []))).toEqual(['one', 'two', 'null', 'nan']);
    expect(names(sortServers(withNaN, ping('desc'), []))).toEqual(['nan', 'null', 'two', 'one']);
  });

  it('keeps registry order for records equal on every criterion, in both directions', () => {
    const servers = ['a', 'b', 'c', 'd'].map((name) => makeServer({ name, players: 5 }));
    const players = (d: 'asc' | 'desc'): SortOrder => [{ key: 'players', direction: d }];
    expect(names(sortServers(servers, players('asc'), []))).toEqual(['a', 'b', 'c', 'd']);
    expect(names(sortServers(servers, players('desc'), []))).toEqual(['a', 'b', 'c', 'd']);
  });

  it('compares not-a-number equal to itself, so the next criterion decides', () => {
    const servers = [
      makeServer({ name: 'few', time: '', players: 2 }),
      makeServer({ name: 'many', time: 'x', players: 9 }),
    ];
    expect(names(sortServers(servers, timeOrder('asc'), []))).toEqual(['many', 'few']);
    expect(names(sortServers(servers, timeOrder('desc'), []))).toEqual(['many', 'few']);
  });

  it('agrees with the general multi-key ordering on a large mixed list', () => {
    // A seeded list with ties on every key, absent pings, offline servers and favourites.
    let state = 12345;
    const next = (n: number) => ((state = (state * 1103515245 + 12345) % 2 ** 31), state % n);
    const servers = Array.from({ length: 3000 }, (_, i) =>
      makeServer({
        name: ['Alpha', 'alpha', 'Bravo', 'Zulu', 'Äpfel'][next(5)] + (next(3) === 0 ? '' : ` ${next(50)}`),
        host: `10.0.${i >> 8}.${i & 255}`,
        players: next(60),
        ping: next(5) === 0 ? null : next(300) - 1,
        offline: next(20) === 0,
        time: `${next(24)}:${String(next(60)).padStart(2, '0')}`,
      }),
    );
    const favorites = servers
      .filter((_, i) => i % 97 === 0)
      .map(serverKey)
      .concat(['10.0.0.1:027016', 'nonsense']);
    const reference = (order: SortOrder) => {
      const keys = new Set(favorites);
      return orderBy(
        servers,
        order.map(({ key }) =>
          key === 'favorite'
            ? (s: Server) => keys.has(serverKey(s))
            : key === 'timeMinutes'
              ? (s: Server) => timeMinutes(s.time)
              : (s: Server) => s[key],
        ),
        order.map((c) => c.direction),
      );
    };
    // One SortColumns reused across every order and direction orders as fresh sorts do.
    const shared = new SortColumns(servers);
    for (const d of ['asc', 'desc'] as const) {
      for (const order of [nameOrder(d), playersOrder(d), pingOrder(d), timeOrder(d)]) {
        expect(sortServers(servers, order, favorites)).toEqual(reference(order));
        expect(shared.sort(order, favorites)).toEqual(reference(order));
      }
    }
    // Values so varied that the ranks no longer fit one number (pings not whole):
    // ordered rank by rank.
    const varied = [...servers, ...servers, ...servers]
      .slice(0, 7500)
      .map((s, i) => ({ ...s, name: `n${(i * 7919) % 7500}`, players: (i * 31) % 7499, ping: ((i * 17) % 7498) / 4 }));
    for (const d of ['asc', 'desc'] as const) {
      expect(sortServers(varied, nameOrder(d), favorites)).toEqual(
        orderBy(
          varied,
          [(s: Server) => new Set(favorites).has(serverKey(s)), 'offline', 'name', 'players', 'ping'],
          ['desc', 'asc', d, d, 'asc'],
        ),
      );
    }
  });

  it('returns a new array and leaves its input alone', () => {
    const servers = [makeServer({ name: 'b' }), makeServer({ name: 'a' })];
    const sorted = sortServers(servers, byName('asc'), []);
    expect(sorted).not.toBe(servers);
    expect(names(servers)).toEqual(['b', 'a']);
  });
});

describe('preset orders', () => {
  // A small world: favourites, offline servers, ties on the main key.
  const world = () => {
    const s = {
      favOffline: makeServer({ name: 'favOffline', offline: true, players: 0, ping: null, time: '' }),
      fav: makeServer({ name: 'fav', players: 1, ping: 300, time: '23:00' }),
      big: makeServer({ name: 'big', players: 60, ping: 40, time: '10:00' }),
      bigSlow: makeServer({ name: 'bigSlow', players: 60, ping: 90, time: '10:00' }),
      fresh: makeServer({ name: 'fresh', players: 20, ping: -1, time: '06:30' }),
      noTime: makeServer({ name: 'noTime', players: 30, ping: 10, time: '' }),
      offline: makeServer({ name: 'offline', offline: true, players: 0, ping: 5, time: '' }),
      twinFew: makeServer({ name: 'twin', players: 3, ping: 70, time: '8:00' }),
      twinMany: makeServer({ name: 'twin', players: 9, ping: 70, time: '8:00' }),
    };
    return { s, all: Object.values(s), favorites: [serverKey(s.favOffline), serverKey(s.fav)] };
  };

  it.each<[string, SortOrder, string[]]>([
    [
      'initial (players desc)',
      initialOrder(),
      ['fav', 'favOffline', 'big', 'bigSlow', 'noTime', 'fresh', 'twin9', 'twin3', 'offline'],
    ],
    [
      'players asc',
      playersOrder('asc'),
      ['fav', 'favOffline', 'twin3', 'twin9', 'fresh', 'noTime', 'big', 'bigSlow', 'offline'],
    ],
    [
      'name asc: equal names with fewer players first',
      nameOrder('asc'),
      ['fav', 'favOffline', 'big', 'bigSlow', 'fresh', 'noTime', 'twin3', 'twin9', 'offline'],
    ],
    [
      'name desc: equal names with more players first',
      nameOrder('desc'),
      ['fav', 'favOffline', 'twin9', 'twin3', 'noTime', 'fresh', 'bigSlow', 'big', 'offline'],
    ],
    [
      'ping asc: unmeasured first, offline last whatever its ping',
      pingOrder('asc'),
      ['fav', 'favOffline', 'fresh', 'noTime', 'big', 'twin9', 'twin3', 'bigSlow', 'offline'],
    ],
    [
      'ping desc',
      pingOrder('desc'),
      ['fav', 'favOffline', 'bigSlow', 'twin9', 'twin3', 'big', 'noTime', 'fresh', 'offline'],
    ],
    [
      'time asc: an empty time after every time',
      timeOrder('asc'),
      ['fav', 'favOffline', 'fresh', 'twin9', 'twin3', 'big', 'bigSlow', 'noTime', 'offline'],
    ],
    [
      'time desc: an empty time first',
      timeOrder('desc'),
      ['fav', 'favOffline', 'noTime', 'big', 'bigSlow', 'twin9', 'twin3', 'fresh', 'offline'],
    ],
  ])('%s', (_label, order, expected) => {
    const { all, favorites } = world();
    const label = (s: Server) => (s.name === 'twin' ? `twin${s.players}` : s.name);
    expect(sortServers(all, order, favorites).map(label)).toEqual(expected);
  });

  it('reads the favourites at the moment of ordering', () => {
    const { s, all } = world();
    expect(sortServers(all, initialOrder(), [serverKey(s.offline)])[0]).toBe(s.offline);
  });
});
