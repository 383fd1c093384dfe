import { describe, expect, it } from 'vitest';
import type { MapInfo } from '../stores/catalogue';
import { dayNightSeries, MONTHS } from './chart_data';
import { createDownloadProgress } from './download_progress';
import { factorText, hoursText, playersText, twoDecimals } from './format';
import { orderMods } from './mod_order';
import { pageCount, pageItems, pageText } from './pager';
import { get } from 'svelte/store';

describe('mod order', () => {
  const names = new Map([
    [10, 'banov'],
    [11, 'Zeta'],
    [12, 'CF'],
    [13, 'alpha'],
    [14, 'CF'],
  ]);
  const subscribed = new Set([13, 11, 99]);
  const sources = { isSubscribed: (id: number) => subscribed.has(id), modNames: names };

  it('puts subscribed mods first, each group by name in UTF-16 order, ties in server order', () => {
    // 14 and 12 share the name "CF" and keep the server's order.
    expect(orderMods([10, 14, 13, 12, 11], sources)).toEqual([11, 13, 14, 12, 10]);
  });

  it('orders a mod missing from the catalogue by its id', () => {
    // Ids compare as texts among the names: digits before letters, "100" before "5".
    expect(orderMods([10, 5, 99, 13, 100], sources)).toEqual([99, 13, 100, 5, 10]);
  });

  it('takes an absent list as empty and leaves the input alone', () => {
    expect(orderMods(null, sources)).toEqual([]);
    const mods = [10, 13];
    orderMods(mods, sources);
    expect(mods).toEqual([10, 13]);
  });
});

describe('mod pager', () => {
  it.each([
    [0, 0],
    [1, 1],
    [15, 1],
    [16, 2],
    [31, 3],
    [120, 8],
  ])('%i mods make %i pages', (mods, pages) => {
    expect(pageCount(mods)).toBe(pages);
  });

  it('shows 15 per page and the rest on the last page', () => {
    const mods = Array.from({ length: 31 }, (_, i) => i);
    expect(pageItems(mods, 1)).toEqual(mods.slice(0, 15));
    expect(pageItems(mods, 2)).toEqual(mods.slice(15, 30));
    expect(pageItems(mods, 3)).toEqual([30]);
    expect(pageText(2, 3)).toBe('2 of 3');
  });
});

describe('detail texts', () => {
  it.each([
    [4, '4.00'],
    [0.125, '0.13'],
    [0.375, '0.38'],
    [2.5, '2.50'],
    [1.005, '1.00'], // the binary value lies below the half
    [-1, '-1.00'],
    [-0.125, '-0.12'],
    [-2.4, '-2.40'],
    [0, '0.00'],
    [1234.5, '1234.50'],
    [3.4028234663852886e38, '340282346638528859811704183484516925440.00'], // the largest float
    [-1e21, '-1000000000000000000000.00'],
  ])('%d with two decimals is %s', (value, text) => {
    expect(twoDecimals(value)).toBe(text);
  });

  it('writes factors and players as the panel shows them', () => {
    expect(factorText(4)).toBe('4.00x');
    expect(factorText(-1)).toBe('-1.00x');
    expect(factorText(null)).toBe('');
    expect(playersText({ players: 12, slots: 60, queue: 3 })).toBe('12 of 60 +3 queued');
    expect(playersText({ players: 12, slots: 60, queue: 0 })).toBe('12 of 60');
  });

  it.each([
    [2.2857, 'day', '02:17 hours of day'],
    [1.8, 'night', '01:48 hours of night'],
    [12, 'day', '12:00 hours of day'],
    [0.999, 'night', '00:59 hours of night'],
  ] as const)('%d hours of %s read "%s"', (hours, half, text) => {
    expect(hoursText(hours, half)).toBe(text);
  });
});

describe('day and night chart data', () => {
  const map: MapInfo = {
    id: 'm',
    name: 'M',
    sunrise_jan: 8,
    sunset_jan: 16,
    sunrise_jul: 4,
    sunset_jul: 20,
    num_servers: null,
  };

  it('gives twelve months of real day and night hours', () => {
    const series = dayNightSeries({ day_factor: 4, night_factor: 2 }, map)!;
    expect(MONTHS).toHaveLength(12);
    expect([MONTHS[0], MONTHS[11]]).toEqual(['Jan', 'Dec']);
    expect(series.day).toHaveLength(12);
    expect([series.day[0], series.night[0]]).toEqual([2, 2]);
    expect([series.day[7], series.night[7]]).toEqual([4, 1]);
  });

  it.each<[string, { day_factor: number | null; night_factor: number | null }, Partial<MapInfo> | null]>([
    ['the map is not found', { day_factor: 4, night_factor: 2 }, null],
    ['night_factor is 0', { day_factor: 4, night_factor: 0 }, {}],
    ['day_factor is absent', { day_factor: null, night_factor: 2 }, {}],
    ['a sun time is 0', { day_factor: 4, night_factor: 2 }, { sunset_jul: 0 }],
    ['a sun time is absent', { day_factor: 4, night_factor: 2 }, { sunrise_jan: null }],
    ['day_factor is not a number', { day_factor: NaN, night_factor: 2 }, {}],
    ['night_factor is infinite', { day_factor: 4, night_factor: Infinity }, {}],
    ['day_factor is minus infinity', { day_factor: -Infinity, night_factor: 2 }, {}],
  ])('draws nothing when %s', (_label, factors, mapChange) => {
    expect(dayNightSeries(factors, mapChange === null ? undefined : { ...map, ...mapChange })).toBeNull();
  });
});

describe('download progress', () => {
  function tracked(initial: number[] = []) {
    const list = [...initial];
    const progress = createDownloadProgress({
      addSubscribed: (id) => (list.includes(id) ? false : (list.push(id), true)),
    });
    return { list, progress };
  }

  it('marks the download, and at 100 appends the id once and clears the mark', () => {
    const { list, progress } = tracked([1]);
    progress.handle([7, 12.5]);
    expect(get(progress).mark).toEqual({ id: 7, percent: 12.5 });
    progress.handle([7, 100]);
    expect(get(progress).mark).toBeNull();
    progress.handle([1, 100]);
    progress.handle([7, 100]);
    expect(list).toEqual([1, 7]);
  });

  it('notifies a finished download that had no mark before', () => {
    const { progress } = tracked();
    const seen: unknown[] = [];
    progress.subscribe((s) => seen.push(s.mark));
    progress.handle([7, 100]);
    expect(seen).toEqual([null, null]);
  });

  it.each([[null], [[7]], [['7', 50]], [{ id: 7 }]])('ignores the payload %j', (payload) => {
    const { list, progress } = tracked();
    progress.handle(payload);
    expect([get(progress).revision, list]).toEqual([0, []]);
  });
});
