// The page's shared services, handed to the main screen and read by the
// views through Svelte context.
import { getContext, setContext } from 'svelte';
import type { LogBridge } from './bridge/log_bridge';
import type { UiBridge } from './bridge/ui_bridge';
import type { Catalogue } from './stores/catalogue';
import type { FavoritesStore } from './stores/favorites';
import type { ServerStore } from './stores/server_store';

export interface AppContext {
  bridge: UiBridge;
  log: LogBridge;
  servers: ServerStore;
  favorites: FavoritesStore;
  catalogue: Catalogue;
}

const KEY = Symbol('morvane-app');

export function provideApp(app: AppContext): void {
  setContext(KEY, app);
}

export function useApp(): AppContext {
  const app = getContext<AppContext | undefined>(KEY);
  if (!app) throw new Error('no app context: the view is outside the main screen');
  return app;
}

/** The context a view needs when it is mounted on its own (tests). */
export function appContextMap(app: AppContext): Map<unknown, unknown> {
  return new Map([[KEY, app]]);
}
