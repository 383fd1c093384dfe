import { cleanup, fireEvent, render, screen, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { servicesContextMap, type PageServices } from '../page_services';
import { createLogBridge } from '../bridge/log_bridge';
import { createUiBridge } from '../bridge/ui_bridge';
import { createCatalogue } from '../stores/catalogue';
import { createFavoritesStore } from '../stores/favorites';
import { serverKey, type Server } from '../stores/server';
import { createServerStore } from '../stores/server_store';
import { MockTransport } from '../test_support/mock_transport';
import { makeServer } from '../test_support/servers';
import ServerRow from './ServerRow.svelte';

function renderRow(record: Server) {
  const transport = new MockTransport();
  const bridge = createUiBridge(transport);
  const favorites = createFavoritesStore(localStorage);
  const app: PageServices = {
    bridge,
    log: createLogBridge(bridge),
    favorites,
    servers: createServerStore({ bridge, favorites }),
    catalogue: createCatalogue(bridge),
  };
  render(ServerRow, { props: { record, even: true, wide: true }, context: servicesContextMap(app) });
  const row = screen.getByTestId('server-row');
  const cell = (id: string) => within(row).getByTestId(id);
  return { app, transport, row, cell };
}

describe('ServerRow', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => cleanup());

  it.each<[string, Partial<Server>, Record<string, string>, string]>([
    [
      'an unrefreshed server',
      { players: 12, slots: 60, queue: 0, ping: -1, time: '21:45' },
      { players: '12/60', queue: '', time: '21:45' },
      '-1 ms',
    ],
    ['a queue', { players: 60, slots: 60, queue: 5, ping: 140 }, { players: '60/60', queue: '(5)' }, '140 ms'],
    ['listed as offline, not refreshed', { offline: true, ping: -1, time: '' }, { players: '', time: '' }, '-1 ms'],
    [
      'found offline by a refresh',
      { offline: true, ping: null, time: '', players: 0 },
      { players: '', time: '' },
      'Offline',
    ],
  ])('shows %s', async (_label, fields, cells, hoverText) => {
    const { cell } = renderRow(makeServer(fields));
    for (const [id, text] of Object.entries(cells)) expect(cell(id).textContent?.trim()).toBe(text);
    const ping = screen.getByTestId('ping-cell');
    await fireEvent.mouseEnter(ping);
    expect(ping.textContent?.trim()).toBe(hoverText);
    await fireEvent.mouseLeave(ping);
    expect(within(ping).getByTestId('ping-dot')).toBeTruthy();
  });

  it.each<[number | null, string]>([
    [null, 'rgb(107, 114, 128)'],
    [-1, 'rgb(101, 163, 13)'],
    [99, 'rgb(101, 163, 13)'],
    [100, 'rgb(245, 158, 11)'],
    [199, 'rgb(245, 158, 11)'],
    [200, 'rgb(239, 68, 68)'],
  ])('colours the ping %s as %s', (ping, colour) => {
    renderRow(makeServer({ ping }));
    expect(screen.getByTestId('ping-dot').style.backgroundColor).toBe(colour);
  });

  it('shows the lock only for a passworded server', () => {
    const lockShown = (cell: HTMLElement) => {
      const svg = cell.querySelector('svg');
      return svg !== null && svg.closest('[hidden]') === null;
    };
    const { cell } = renderRow(makeServer({ is_passworded: null }));
    expect(lockShown(cell('lock'))).toBe(false);
    cleanup();
    const locked = renderRow(makeServer({ is_passworded: true }));
    expect(lockShown(locked.cell('lock'))).toBe(true);
  });

  it('toggles the favourite and refreshes without selecting the row; a row click selects and clears', async () => {
    const record = makeServer();
    const { app, row } = renderRow(record);
    const key = serverKey(record);
    await fireEvent.click(screen.getByLabelText('Favourite'));
    expect(get(app.favorites)).toEqual([key]);
    await fireEvent.click(screen.getByLabelText('Refresh'));
    expect(get(app.servers.selected)).toBeNull();
    await fireEvent.click(screen.getByLabelText('Favourite'));
    expect(get(app.favorites)).toEqual([]);

    await fireEvent.click(within(row).getByTestId('name'));
    expect(get(app.servers.selected)).toBe(record);
    expect(row.classList.contains('selected')).toBe(true);
    await fireEvent.click(within(row).getByTestId('players'));
    expect(get(app.servers.selected)).toBeNull();
  });
});
