import { flushSync, mount } from 'svelte';
import './app.css';
import type { PageServices } from './page_services';
import { redirectConsole } from './bridge/console_redirect';
import { createLogBridge } from './bridge/log_bridge';
import { injectedTransport, markInShellLog } from './bridge/transport';
import { createUiBridge } from './bridge/ui_bridge';
import MainScreen from './components/MainScreen.svelte';
import { createCatalogue } from './stores/catalogue';
import { createFavoritesStore } from './stores/favorites';
import { createServerStore } from './stores/server_store';
import { startUi } from './startup/start_ui';

const bridge = createUiBridge(injectedTransport());
const log = createLogBridge(bridge);
const favorites = createFavoritesStore(window.localStorage);
const app: PageServices = {
  bridge,
  log,
  favorites,
  servers: createServerStore({ bridge, favorites }),
  catalogue: createCatalogue(bridge),
};

if (import.meta.env.VITE_MORVANE_BENCH === '1') {
  // Only in the benchmark build: lets the benchmark drive the stores and
  // apply Svelte's pending updates at once, so that it times them too, or
  // run the list's timed steps.
  void import('./bench/list_steps').then(({ runListSteps }) => {
    (window as unknown as { __MORVANE_BENCH__: unknown }).__MORVANE_BENCH__ = {
      app,
      flushSync: () => flushSync(),
      runListSteps: (rounds: number) => runListSteps(app, rounds),
    };
  });
} else if (import.meta.env.VITE_MORVANE_BENCH === 'window') {
  // Only in the benchmark build of the program's window: the list's timed
  // steps and scroll run by themselves once the rows are drawn.
  void import('./bench/window_run').then(({ runInWindow }) => runInWindow(app));
}

redirectConsole(log);

void startUi({
  bridge,
  log,
  loads: [
    (answered) => app.servers.loadDirectory(answered).then(() => markInShellLog('page holds the server directory')),
    () => app.catalogue.loadMaps(),
    () => app.catalogue.loadMods(),
    () => app.catalogue.loadSubscribedMods(),
  ],
  mountMainScreen: () => {
    mount(MainScreen, { target: document.getElementById('app')!, props: { app } });
  },
});
