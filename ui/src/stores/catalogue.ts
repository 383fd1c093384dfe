// The catalogues loaded once at start-up, kept as the raw answers. Plain
// values: nothing is notified when they change.
import type { UiBridge } from '../bridge/ui_bridge';

export interface Catalogue {
  maps: unknown[];
  mods: unknown[];
  subscribed: unknown[];
  loadMaps(): Promise<void>;
  loadMods(): Promise<void>;
  loadSubscribedMods(): Promise<void>;
}

function replaceContent(target: unknown[], answer: unknown): void {
  target.length = 0;
  if (Array.isArray(answer)) target.push(...answer);
}

export function createCatalogue(bridge: UiBridge): Catalogue {
  const catalogue: Catalogue = {
    maps: [],
    mods: [],
    subscribed: [],
    async loadMaps() {
      replaceContent(catalogue.maps, await bridge.invoke('load_maps'));
    },
    async loadMods() {
      replaceContent(catalogue.mods, await bridge.invoke('load_mods'));
    },
    async loadSubscribedMods() {
      replaceContent(catalogue.subscribed, await bridge.invoke('load_subbed_mods'));
    },
  };
  return catalogue;
}
