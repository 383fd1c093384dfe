// The user's favourite servers (Server keys in the order added), kept in
// local storage under "favorites" as a JSON array of texts.
import { writable, type Readable } from 'svelte/store';

export const FAVORITES_KEY = 'favorites';

export interface FavoritesStore extends Readable<string[]> {
  add(key: string): void;
  /** Drops every occurrence of the key. */
  remove(key: string): void;
  /** The current list, without subscribing. */
  current(): string[];
}

function readFavorites(storage: Storage): string[] {
  const text = storage.getItem(FAVORITES_KEY) ?? '[]';
  try {
    const value: unknown = JSON.parse(text);
    if (Array.isArray(value) && value.every((k) => typeof k === 'string')) return value;
  } catch {
    // An unreadable value counts as no favourites; the next write replaces it.
  }
  return [];
}

export function createFavoritesStore(storage: Storage): FavoritesStore {
  let list = readFavorites(storage);
  const store = writable(list);
  // Runs at once, so that an absent or unreadable value is written back as
  // the list just read.
  store.subscribe((value) => {
    list = value;
    storage.setItem(FAVORITES_KEY, JSON.stringify(value));
  });
  return {
    subscribe: store.subscribe,
    add: (key) => store.set([...list, key]),
    remove: (key) => store.set(list.filter((k) => k !== key)),
    current: () => list,
  };
}
