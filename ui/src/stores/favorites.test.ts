import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { createFavoritesStore, FAVORITES_KEY } from './favorites';

describe('FavoritesStore', () => {
  beforeEach(() => localStorage.clear());

  it('starts empty without a stored value and writes "[]" at once', () => {
    const favorites = createFavoritesStore(localStorage);
    expect(get(favorites)).toEqual([]);
    expect(localStorage.getItem(FAVORITES_KEY)).toBe('[]');
  });

  it.each(['{not json', '{"a":1}', '["ok", 3]', 'null', '"text"'])(
    'treats the unreadable value %s as empty and replaces it',
    (stored) => {
      localStorage.setItem(FAVORITES_KEY, stored);
      const favorites = createFavoritesStore(localStorage);
      expect(get(favorites)).toEqual([]);
      expect(localStorage.getItem(FAVORITES_KEY)).toBe('[]');
    },
  );

  it('reads the stored keys in their order', () => {
    localStorage.setItem(FAVORITES_KEY, '["b:1","a:2"]');
    expect(get(createFavoritesStore(localStorage))).toEqual(['b:1', 'a:2']);
  });

  it('appends, drops every occurrence, and writes each change as compact JSON', () => {
    localStorage.setItem(FAVORITES_KEY, '["x:1", "y:2", "x:1"]');
    const favorites = createFavoritesStore(localStorage);
    const seen: string[][] = [];
    favorites.subscribe((list) => seen.push(list));
    favorites.add('z:3');
    expect(localStorage.getItem(FAVORITES_KEY)).toBe('["x:1","y:2","x:1","z:3"]');
    favorites.remove('x:1');
    expect(localStorage.getItem(FAVORITES_KEY)).toBe('["y:2","z:3"]');
    expect(seen).toEqual([
      ['x:1', 'y:2', 'x:1'],
      ['x:1', 'y:2', 'x:1', 'z:3'],
      ['y:2', 'z:3'],
    ]);
    // A second store, as after a reload, reads what the first wrote.
    expect(get(createFavoritesStore(localStorage))).toEqual(['y:2', 'z:3']);
  });
});
