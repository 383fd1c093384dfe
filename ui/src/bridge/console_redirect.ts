// The page's console log, warning and error output goes to the program's
// log instead of the web view's console. Debug, trace and the rest stay.
import type { LogBridge } from './log_bridge';

/** The arguments' texts joined by one blank; null and undefined are empty. */
export function consoleText(args: unknown[]): string {
  return args.map((arg) => (arg === null || arg === undefined ? '' : String(arg))).join(' ');
}

export function redirectConsole(log: LogBridge, target: Console = console): void {
  target.log = (...args: unknown[]) => log.info(consoleText(args));
  target.warn = (...args: unknown[]) => log.warn(consoleText(args));
  target.error = (...args: unknown[]) => log.error(consoleText(args));
}
