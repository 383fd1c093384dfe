// Start-up: the four loads at once, then the main screen, then, 600 ms after
// the last load, the window is shown. A failure ends the process with code 1.
import type { LogBridge } from '../bridge/log_bridge';
import type { UiBridge } from '../bridge/ui_bridge';

export const SHOW_DELAY_MS = 600;

export interface StartUiDeps {
  bridge: UiBridge;
  log: LogBridge;
  loads: Array<() => Promise<unknown>>;
  mountMainScreen: () => void;
}

/** A failure's message; a native rejection (null or a text) has none. */
function messageOf(failure: unknown): unknown {
  return failure !== null && typeof failure === 'object' ? (failure as { message?: unknown }).message : undefined;
}

export async function startUi(deps: StartUiDeps): Promise<void> {
  const { bridge, log } = deps;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.all(deps.loads.map((load) => load()));
    timer = setTimeout(() => {
      // Failures of either step are dropped; hide_splash waits for show_main.
      bridge
        .invoke('show_main')
        .then(() => bridge.invoke('hide_splash'))
        .catch(() => {});
    }, SHOW_DELAY_MS);
    deps.mountMainScreen();
  } catch (failure) {
    // The window must never be shown on this path.
    if (timer !== undefined) clearTimeout(timer);
    log.error('Init failed: ' + messageOf(failure));
    await bridge.exit(1);
  }
}
