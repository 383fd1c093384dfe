// Start-up: the four loads at once, then the main screen, then, 600 ms after
// the last answer, the window is shown. A failure ends the process with code 1.
import type { LogBridge } from '../bridge/log_bridge';
import type { UiBridge } from '../bridge/ui_bridge';

export const SHOW_DELAY_MS = 600;

/**
 * One start-up load. It may call `answered` when its answer has arrived and
 * before it reads it (a large directory takes a while to read); a load that
 * does not counts as answered when it succeeds.
 */
export type StartupLoad = (answered: () => void) => Promise<unknown>;

export interface StartUiDeps {
  bridge: UiBridge;
  log: LogBridge;
  loads: StartupLoad[];
  mountMainScreen: () => void;
}

/** A failure's message; a native rejection (null or a text) has none. */
function messageOf(failure: unknown): unknown {
  return failure !== null && typeof failure === 'object' ? (failure as { message?: unknown }).message : undefined;
}

export async function startUi(deps: StartUiDeps): Promise<void> {
  const { bridge, log } = deps;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The delay runs from the last answer, so that reading the answers and
  // mounting the main screen overlap it; the window is shown once the delay
  // is over and the main screen exists, and never after a failure.
  let due = false;
  let mounted = false;
  const show = () => {
    // Failures of either step are dropped; hide_splash waits for show_main.
    bridge
      .invoke('show_main')
      .then(() => bridge.invoke('hide_splash'))
      .catch(() => {});
  };
  let unanswered = deps.loads.length;
  let failed = false;
  const startDelay = () => {
    if (failed) return;
    timer ??= setTimeout(() => {
      due = true;
      if (mounted) show();
    }, SHOW_DELAY_MS);
  };
  try {
    await Promise.all(
      deps.loads.map((load) => {
        let counted = false;
        const answered = () => {
          if (counted) return;
          counted = true;
          if (--unanswered === 0) startDelay();
        };
        return load(answered).then(answered);
      }),
    );
    deps.mountMainScreen();
    mounted = true;
    if (due) show();
  } catch (failure) {
    // The window must never be shown on this path.
    failed = true;
    if (timer !== undefined) clearTimeout(timer);
    log.error('Init failed: ' + messageOf(failure));
    await bridge.exit(1);
  }
}
