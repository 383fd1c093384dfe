import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUiBridge } from '../bridge/ui_bridge';
import { factorText } from '../details/format';
import { MockTransport, settle } from '../test_support/mock_transport';
import { makeServer } from '../test_support/servers';
import { createFavoritesStore } from './favorites';
import { SERVER_FIELDS, serverKey, type Server } from './server';
import { defaultFilter } from './server_filter';
import { createServerStore } from './server_store';

function directoryText(servers: Server[]): string {
  return JSON.stringify(Object.fromEntries(servers.map((s) => [serverKey(s), s])));
}

async function loaded(servers: Server[]) {
  const transport = new MockTransport();
  const bridge = createUiBridge(transport);
  const favorites = createFavoritesStore(localStorage);
  const reportError = vi.fn();
  const store = createServerStore({ bridge, favorites, reportError });
  const loading = store.loadDirectory();
  transport.answer('load_servers', true, directoryText(servers));
  await loading;
  return { transport, store, favorites, reportError };
}

const names = (list: Server[]) => list.map((s) => s.name);

describe('ServerStore', () => {
  beforeEach(() => localStorage.clear());

  describe('loadDirectory', () => {
    it('keeps the directory order in the registry, sets every ping to -1, builds the list', async () => {
      const { store } = await loaded([
        makeServer({ name: 'b', players: 1, ping: 20 }),
        makeServer({ name: 'a', players: 5, ping: null }),
        makeServer({ name: 'hidden', flags: 2 }),
      ]);
      expect([...store.registry.values()].map((s) => [s.name, s.ping])).toEqual([
        ['b', -1],
        ['a', -1],
        ['hidden', -1],
      ]);
      expect(names(get(store.list))).toEqual(['a', 'b']);
    });

    it('reads array-form and sparse records as full objects, a float beyond 32 bits as absent', async () => {
      const transport = new MockTransport();
      const store = createServerStore({
        bridge: createUiBridge(transport),
        favorites: createFavoritesStore(localStorage),
      });
      const loading = store.loadDirectory();
      const full = makeServer({ name: 'Array Form', host: '10.0.0.1', query_port: 2303, mods: [7] });
      const asArray = SERVER_FIELDS.map((f) => full[f]);
      const sparse: Partial<Server> = {
        ...makeServer({ name: 'Sparse', host: '10.0.0.2', day_factor: 1e39, night_factor: 3.4e38, day_length: -1e39 }),
      };
      delete sparse.country;
      delete sparse.mods;
      transport.answer(
        'load_servers',
        true,
        JSON.stringify({ '10.0.0.1:2303': asArray, [serverKey(sparse as Server)]: sparse }),
      );
      await loading;
      expect(store.registry.get('10.0.0.1:2303')).toEqual({ ...full, ping: -1 });
      const readSparse = store.registry.get(serverKey(sparse as Server))!;
      expect(readSparse.country).toBeNull();
      expect(readSparse.mods).toBeNull();
      expect([readSparse.day_factor, readSparse.night_factor, readSparse.day_length]).toEqual([
        null,
        3.3999999521443642e38,
        null,
      ]);
      store.setFilter({ ...defaultFilter(), phrase: 'array' });
      expect(names(get(store.list))).toEqual(['Array Form']);
    });

    it('fails when the directory text is not an object, leaving the list empty', async () => {
      const transport = new MockTransport();
      const store = createServerStore({
        bridge: createUiBridge(transport),
        favorites: createFavoritesStore(localStorage),
      });
      const loading = store.loadDirectory();
      transport.answer('load_servers', true, '"just text"');
      await expect(loading).rejects.toThrow('not a JSON object');
      expect(get(store.list)).toEqual([]);
    });
  });

  describe('filter, order and favourites', () => {
    it('filters and orders at each change, taking new favourites only then', async () => {
      const servers = [makeServer({ name: 'x', players: 1 }), makeServer({ name: 'y', players: 9 })];
      const { store, favorites } = await loaded(servers);
      const before = get(store.list);
      favorites.add(serverKey(servers[0]));
      expect(get(store.list)).toBe(before);
      expect(names(get(store.list))).toEqual(['y', 'x']);
      // A new filter under the same order orders again, with the new favourite.
      store.setFilter(defaultFilter());
      expect(names(get(store.list))).toEqual(['x', 'y']);
      store.sortByPlayers('desc');
      expect(names(get(store.list))).toEqual(['x', 'y']);
      store.setFilter({ ...defaultFilter(), phrase: 'Y' });
      expect(names(get(store.list))).toEqual(['y']);
      expect(get(store.filter).phrase).toBe('Y');
    });

    it('filters again when a list of the filter changed in place', async () => {
      const { store } = await loaded([
        makeServer({ name: 'eu', region: 'EU' }),
        makeServer({ name: 'na', region: 'NA' }),
      ]);
      const filter = { ...defaultFilter(), includeRegions: ['EU'] };
      store.setFilter(filter);
      expect(names(get(store.list))).toEqual(['eu']);
      filter.includeRegions.push('NA');
      store.setFilter(filter);
      expect(names(get(store.list))).toEqual(['eu', 'na']);
    });

    it('notifies the selection when it changes, not when none is set again', async () => {
      const { store } = await loaded([makeServer()]);
      const seen: Array<Server | null> = [];
      store.selected.subscribe((s) => seen.push(s));
      store.selectServer(null);
      const record = get(store.list)[0];
      store.selectServer(record);
      store.selectServer(record);
      expect(seen).toEqual([null, record, record]);
    });
  });

  describe('refreshServer', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    const three = () => [
      makeServer({ name: 'top', players: 50 }),
      makeServer({ name: 'mid', players: 20 }),
      makeServer({ name: 'low', players: 1 }),
    ];

    it('replaces the record in place without filtering or ordering again, and moves the selection to it', async () => {
      const servers = three();
      const { transport, store } = await loaded(servers);
      const key = serverKey(servers[2]);
      const old = store.registry.get(key)!;
      store.selectServer(old);
      const lists: Server[][] = [];
      store.list.subscribe((l) => lists.push(l));

      const refreshing = store.refreshServer(key);
      expect(transport.invokes('refresh')[0].args).toEqual({ addr: key });
      await vi.advanceTimersByTimeAsync(10);
      expect(get(store.list)[2].refreshing).toBe(true);
      expect(get(store.selected)).toBe(old);

      // Now the busiest server, and flagged as a fake population: still not moved or dropped.
      const fresh = { ...servers[2], name: 'low now busy', players: 99, flags: 2, ping: 33 };
      transport.answer('refresh', true, fresh);
      await refreshing;
      await vi.advanceTimersByTimeAsync(10);

      const list = get(store.list);
      expect(names(list)).toEqual(['top', 'mid', 'low now busy']);
      expect(list[2].refreshing).toBe(false);
      expect(list[2].ping).toBe(33);
      expect(store.registry.get(key)).toBe(list[2]);
      expect(get(store.selected)).toBe(list[2]);
      // The same array announced again for each flush.
      expect(lists.length).toBe(3);
      expect(lists[2]).toBe(lists[0]);
      // The next filter sees the refreshed values: first now, and dropped as a fake population.
      store.setFilter({ ...defaultFilter(), hideFakePop: false });
      expect(names(get(store.list))).toEqual(['low now busy', 'top', 'mid']);
      store.setFilter(defaultFilter());
      expect(names(get(store.list))).toEqual(['top', 'mid']);
    });

    it.each([
      ['answered with null', true, null, false],
      ['rejected with null', false, null, true],
      ['rejected with a text', false, 'command refresh not found', true],
    ])('keeps the old record when %s and stops its turning', async (_label, ok, value, reported) => {
      const servers = three();
      const { transport, store, reportError } = await loaded(servers);
      const key = serverKey(servers[0]);
      const old = store.registry.get(key)!;
      store.selectServer(old);
      const refreshing = store.refreshServer(key);
      transport.answer('refresh', ok, value);
      await refreshing;
      await vi.advanceTimersByTimeAsync(10);
      expect(store.registry.get(key)).toBe(old);
      expect(old.refreshing).toBe(false);
      expect(get(store.list)[0]).toBe(old);
      expect(get(store.selected)).toBe(old);
      expect(reportError.mock.calls).toEqual(reported ? [[value]] : []);
    });

    it('a refresh of a server hidden by the filter updates the registry only', async () => {
      const servers = three();
      const { transport, store } = await loaded(servers);
      store.setFilter({ ...defaultFilter(), phrase: 'top' });
      const shown = get(store.list);
      const key = serverKey(servers[1]);
      const refreshing = store.refreshServer(key);
      transport.answer('refresh', true, { ...servers[1], name: 'mid top' });
      await refreshing;
      await vi.advanceTimersByTimeAsync(10);
      expect(store.registry.get(key)!.name).toBe('mid top');
      expect(get(store.list)).toBe(shown);
      expect(names(shown)).toEqual(['top']);
      // The next phrase is compared with the refreshed name.
      store.setFilter({ ...defaultFilter(), phrase: 'TOP' });
      expect(names(get(store.list))).toEqual(['top', 'mid top']);
    });

    // The directory writes a factor as the shortest text of its 32-bit
    // float, a refresh writes the same float widened to 64 bits: the panel's
    // text must be the same before and after the refresh.
    it.each([
      ['0.005', '0.004999999888241291', '0.00x'],
      ['0.045', '0.04500000178813934', '0.05x'],
      ['0.095', '0.0949999988079071', '0.09x'],
      ['63.995', '63.994998931884766', '63.99x'],
      ['4', '4.0', '4.00x'],
    ])('shows the directory factor %s as its refresh (%s) does: %s', async (directory, refreshed, text) => {
      const server = makeServer({ day_factor: Number(directory), night_factor: Number(directory) });
      const { transport, store } = await loaded([server]);
      const key = serverKey(server);
      const before = store.registry.get(key)!;
      expect([factorText(before.day_factor), factorText(before.night_factor)]).toEqual([text, text]);
      const refreshing = store.refreshServer(key);
      transport.answer('refresh', true, {
        ...server,
        day_factor: JSON.parse(refreshed),
        night_factor: JSON.parse(refreshed),
      });
      await refreshing;
      await vi.advanceTimersByTimeAsync(10);
      const after = store.registry.get(key)!;
      expect(after).not.toBe(before);
      expect([factorText(after.day_factor), factorText(after.night_factor)]).toEqual([text, text]);
    });

    it('does nothing for an unknown key', async () => {
      const { transport, store } = await loaded(three());
      await store.refreshServer('9.9.9.9:1');
      expect(transport.invokes('refresh')).toEqual([]);
    });

    it('coalesces refreshes that end close together into one flush', async () => {
      const servers = three();
      const { transport, store } = await loaded(servers);
      const refreshes = servers.map((s) => store.refreshServer(serverKey(s)));
      await vi.advanceTimersByTimeAsync(10);
      const seen: Server[][] = [];
      store.list.subscribe((l) => seen.push([...l]));
      for (const s of servers) transport.answer('refresh', true, { ...s, ping: 7 });
      await Promise.all(refreshes);
      await vi.advanceTimersByTimeAsync(10);
      expect(seen.length).toBe(2);
      expect(seen[1].map((s) => s.ping)).toEqual([7, 7, 7]);
    });

    it('a late failed refresh does not put back the record that a newer answer replaced', async () => {
      const servers = three();
      const { transport, store } = await loaded(servers);
      const key = serverKey(servers[0]);
      const first = store.refreshServer(key);
      const second = store.refreshServer(key);
      transport.answer('refresh', true, { ...servers[0], name: 'newer' });
      await first;
      await vi.advanceTimersByTimeAsync(10);
      transport.answer('refresh', false, null);
      await second;
      await settle();
      await vi.advanceTimersByTimeAsync(10);
      expect(store.registry.get(key)!.name).toBe('newer');
      expect(get(store.list)[0].name).toBe('newer');
      expect(get(store.list)[0].refreshing).toBe(false);
    });
  });
});
