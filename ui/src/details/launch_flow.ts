// Starting the game on the selected server: the password prompt for a
// passworded server, the launching flag and the `launch` invocation.
// Passwords are kept in memory only, by Server key, for this run.
import { derived, writable, type Readable } from 'svelte/store';
import type { UiBridge } from '../bridge/ui_bridge';
import { serverKey, type Server } from '../stores/server';
import { gameAddress } from './format';

export interface LaunchFlow {
  /** True while a `launch` invocation runs. */
  readonly launching: Readable<boolean>;
  /** Whether the password prompt is open. */
  readonly promptOpen: Readable<boolean>;
  /**
   * Launches the server with its mods in the given order, or opens the
   * prompt when it is passworded and no password is stored for it. Resolves
   * when the invocation ends; a rejection is dropped.
   */
  launchServer(server: Server | null, mods: readonly number[]): Promise<void>;
  /** Stores the text as the server's password (an empty text too). */
  setPassword(server: Server, password: string): void;
  closePrompt(): void;
}

export function createLaunchFlow(bridge: UiBridge): LaunchFlow {
  const passwords = new Map<string, string>();
  // One flag for the panel; a count, so that it stays set while any of
  // several launches (Enter pressed again in the prompt) still runs.
  const running = writable(0);
  const promptOpen = writable(false);

  return {
    launching: derived(running, (n) => n > 0),
    promptOpen: { subscribe: promptOpen.subscribe },

    async launchServer(server, mods) {
      if (server === null) return;
      const key = serverKey(server);
      const password = passwords.get(key);
      if (server.is_passworded === true && password === undefined) {
        promptOpen.set(true);
        return;
      }
      running.update((n) => n + 1);
      try {
        await bridge.invoke('launch', { addr: gameAddress(server), mods: [...mods], password: password ?? null });
      } catch {
        // The native side has logged the reason; the page shows nothing.
      } finally {
        running.update((n) => n - 1);
      }
    },

    setPassword(server, password) {
      passwords.set(serverKey(server), password);
    },

    closePrompt: () => promptOpen.set(false),
  };
}
