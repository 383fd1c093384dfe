// Page log lines go to the native log commands. Nothing waits for them and
// their outcome is dropped, so logging never fails and never delays.
import type { UiBridge } from './ui_bridge';

export type LogLevel = 'trace' | 'debug' | 'info' | 'warn' | 'error';

export type LogBridge = Record<LogLevel, (value: unknown) => void>;

export function createLogBridge(bridge: UiBridge): LogBridge {
  const send = (level: LogLevel) => (value: unknown) => {
    bridge.invoke(level, { msg: String(value) }).catch(() => {});
  };
  return {
    trace: send('trace'),
    debug: send('debug'),
    info: send('info'),
    warn: send('warn'),
    error: send('error'),
  };
}
