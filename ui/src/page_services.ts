// The page's shared services (bridge, log, stores, catalogues), handed to the
// main screen and read by the views through Svelte context.
import { getContext, setContext } from 'svelte';
import type { LogBridge } from './bridge/log_bridge';
import type { UiBridge } from './bridge/ui_bridge';
import type { Catalogue } from './stores/catalogue';
import type { FavoritesStore } from './stores/favorites';
import type { ServerStore } from './stores/server_store';

export interface PageServices {
  bridge: UiBridge;
  log: LogBridge;
  servers: ServerStore;
  favorites: FavoritesStore;
  catalogue: Catalogue;
}

const KEY = Symbol('morvane-app');

export function provideServices(app: PageServices): void {
  setContext(KEY, app);
}

export function useServices(): PageServices {
  const app = getContext<PageServices | undefined>(KEY);
  if (!app) throw new Error('no page services: the view is outside the main screen');
  return app;
}

/** The context a view needs when it is mounted on its own (tests). */
export function servicesContextMap(app: PageServices): Map<unknown, unknown> {
  return new Map([[KEY, app]]);
}
