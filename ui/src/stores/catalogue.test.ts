import { describe, expect, it } from 'vitest';
import { createUiBridge } from '../bridge/ui_bridge';
import { MockTransport, settle } from '../test_support/mock_transport';
import { createCatalogue, type MapInfo } from './catalogue';

function loaded() {
  const transport = new MockTransport();
  const catalogue = createCatalogue(createUiBridge(transport));
  return { transport, catalogue };
}

const map = (id: string, name: string): MapInfo => ({
  id,
  name,
  sunrise_jan: 8,
  sunset_jan: 16,
  sunrise_jul: 4,
  sunset_jul: 20,
  num_servers: null,
});

describe('CatalogueStore', () => {
  it('keeps both maps of a repeated id in the list and the later one in the index', async () => {
    const { transport, catalogue } = loaded();
    const done = catalogue.loadMaps();
    transport.answer('load_maps', true, [
      map('enoch', 'Livonia'),
      map('chernarusplus', 'Chernarus'),
      map('enoch', 'Livonia 2'),
    ]);
    await done;
    expect(catalogue.maps.map((m) => m.name)).toEqual(['Livonia', 'Chernarus', 'Livonia 2']);
    expect(catalogue.mapIndex.get('enoch')?.name).toBe('Livonia 2');
    expect(catalogue.mapIndex.get('Enoch')).toBeUndefined();
  });

  it('indexes mod names by Workshop id, a later entry winning', async () => {
    const { transport, catalogue } = loaded();
    const done = catalogue.loadMods();
    transport.answer('load_mods', true, [
      { id: 1559212036, name: 'CF', num_servers: 3 },
      { id: 1564026768, name: 'Community-Online-Tools', num_servers: 2 },
      { id: 1559212036, name: 'CF v2', num_servers: 1 },
    ]);
    await done;
    expect(catalogue.mods).toHaveLength(3);
    expect(catalogue.modNames.get(1559212036)).toBe('CF v2');
    expect(catalogue.modNames.get(1)).toBeUndefined();
  });

  it('tests membership of the subscribed list and appends each id once', async () => {
    const { transport, catalogue } = loaded();
    const done = catalogue.loadSubscribedMods();
    transport.answer('load_subbed_mods', true, [5, 3]);
    await done;
    expect(catalogue.isSubscribed(3)).toBe(true);
    expect(catalogue.isSubscribed(7)).toBe(false);
    expect(catalogue.addSubscribed(7)).toBe(true);
    expect(catalogue.addSubscribed(3)).toBe(false);
    expect(catalogue.addSubscribed(7)).toBe(false);
    expect(catalogue.subscribed).toEqual([5, 3, 7]);
    expect(catalogue.isSubscribed(7)).toBe(true);
  });

  it('fails a rejected load and leaves its list empty', async () => {
    const { transport, catalogue } = loaded();
    const maps = catalogue.loadMaps();
    const subscribed = catalogue.loadSubscribedMods();
    transport.answer('load_maps', false, null);
    transport.answer('load_subbed_mods', false, 'command load_subbed_mods not found');
    await expect(maps).rejects.toBeNull();
    await expect(subscribed).rejects.toBe('command load_subbed_mods not found');
    await settle();
    expect(catalogue.maps).toEqual([]);
    expect(catalogue.mapIndex.size).toBe(0);
    expect(catalogue.subscribed).toEqual([]);
  });
});
