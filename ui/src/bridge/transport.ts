// The channel the native shell injects before any page script runs. The
// page sends JSON texts and receives parsed messages (answers and events).

export type NativeMessage =
  | { kind: 'answer'; id: number; ok: boolean; value: unknown }
  | { kind: 'event'; event: string; payload: unknown };

export interface Transport {
  send(message: string): void;
  onMessage(handler: (message: NativeMessage) => void): void;
}

declare global {
  interface Window {
    __MORVANE_TRANSPORT__?: Transport;
  }
}

/** The injected transport, or an error when the page runs outside the shell. */
export function injectedTransport(): Transport {
  const transport = typeof window === 'undefined' ? undefined : window.__MORVANE_TRANSPORT__;
  if (!transport) throw new Error('no native transport');
  return transport;
}
