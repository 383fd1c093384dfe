// The three catalogues loaded once at start-up: the map catalogue, the mod
// catalogue and the user's subscribed Workshop items. Plain values, not
// observable: nothing is notified when they change; a view reads them when it
// builds a part of itself.
import type { UiBridge } from '../bridge/ui_bridge';

/** One map of the map catalogue; the sun times are decimal hours (7.5 is 07:30). */
export interface MapInfo {
  id: string;
  name: string;
  sunrise_jan: number | null;
  sunset_jan: number | null;
  sunrise_jul: number | null;
  sunset_jul: number | null;
  num_servers: number | null;
}

/** One mod of the mod catalogue; `id` is its Workshop id. */
export interface ModInfo {
  id: number;
  name: string;
  num_servers: number;
}

export interface CatalogueStore {
  /** The map catalogue in the order received, repeated ids included. */
  readonly maps: readonly MapInfo[];
  /** The mod catalogue in the order received. */
  readonly mods: readonly ModInfo[];
  /** Map by `id`; of two maps with the same id, the later one. */
  readonly mapIndex: ReadonlyMap<string, MapInfo>;
  /** Mod name by Workshop id. */
  readonly modNames: ReadonlyMap<number, string>;
  /** The subscribed Workshop ids in the order received, then appended ones. */
  readonly subscribed: readonly number[];
  isSubscribed(id: number): boolean;
  /** Appends the id unless it is in the list already; tells whether it did. */
  addSubscribed(id: number): boolean;

  loadMaps(): Promise<void>;
  loadMods(): Promise<void>;
  loadSubscribedMods(): Promise<void>;
}

/** The name the start-up and the views know the store by. */
export type Catalogue = CatalogueStore;

function replaceContent<T>(target: T[], answer: unknown): void {
  target.length = 0;
  if (Array.isArray(answer)) target.push(...(answer as T[]));
}

export function createCatalogue(bridge: UiBridge): CatalogueStore {
  const maps: MapInfo[] = [];
  const mods: ModInfo[] = [];
  const subscribed: number[] = [];
  const mapIndex = new Map<string, MapInfo>();
  const modNames = new Map<number, string>();
  // Membership of `subscribed`, kept beside the list so that the details
  // panel's ordering and rows test it in constant time.
  const subscribedSet = new Set<number>();

  return {
    maps,
    mods,
    mapIndex,
    modNames,
    subscribed,
    isSubscribed: (id) => subscribedSet.has(id),
    addSubscribed(id) {
      if (subscribedSet.has(id)) return false;
      subscribed.push(id);
      subscribedSet.add(id);
      return true;
    },

    async loadMaps() {
      replaceContent(maps, await bridge.invoke('load_maps'));
      mapIndex.clear();
      for (const map of maps) mapIndex.set(map.id, map);
    },
    async loadMods() {
      replaceContent(mods, await bridge.invoke('load_mods'));
      modNames.clear();
      for (const mod of mods) modNames.set(mod.id, mod.name);
    },
    async loadSubscribedMods() {
      replaceContent(subscribed, await bridge.invoke('load_subbed_mods'));
      subscribedSet.clear();
      for (const id of subscribed) subscribedSet.add(id);
    },
  };
}
