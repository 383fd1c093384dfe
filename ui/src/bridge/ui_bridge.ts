// The page's side of the shell: commands with one answer each, events, and
// the request to end the process. Answers are matched to their command by id.
import type { CommandAnswers, CommandName, InvokeRest } from './commands';
import type { NativeMessage, Transport } from './transport';

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler = (event: BridgeEvent) => void;

export interface UiBridge {
  /**
   * Resolves with the command's JSON result; rejects with null or the shell's
   * text. `arrived` is called once the answer has arrived, before a large
   * value that follows it has been read, and never after the settling.
   */
  invoke<C extends CommandName>(cmd: C, ...rest: InvokeRest<C>): Promise<CommandAnswers[C]>;
  /** Resolves with the operation that ends the registration. */
  listen(event: string, handler: EventHandler): Promise<() => void>;
  exit(code: number): Promise<void>;
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
  arrived?: () => void;
}

export function createUiBridge(transport: Transport): UiBridge {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<EventHandler>>();

  transport.onMessage((message: NativeMessage) => {
    if (message === null || typeof message !== 'object') return;
    if (message.kind === 'arrived') {
      const waiting = pending.get(message.id);
      const arrived = waiting?.arrived;
      if (waiting) waiting.arrived = undefined;
      arrived?.();
    } else if (message.kind === 'answer') {
      const waiting = pending.get(message.id);
      if (!waiting) return;
      pending.delete(message.id);
      waiting.arrived?.();
      if (message.ok) waiting.resolve(message.value);
      else waiting.reject(message.value ?? null);
    } else if (message.kind === 'event') {
      const handlers = listeners.get(message.event);
      if (!handlers) return;
      // A copy, so that a handler that ends its own registration does not
      // disturb the iteration.
      for (const handler of [...handlers]) handler({ event: message.event, payload: message.payload });
    }
  });

  return {
    invoke<C extends CommandName>(cmd: C, ...[args, arrived]: InvokeRest<C>): Promise<CommandAnswers[C]> {
      return new Promise<CommandAnswers[C]>((resolve, reject) => {
        const id = nextId++;
        let text: string;
        try {
          text = JSON.stringify({ kind: 'invoke', id, cmd, args: args ?? {} });
        } catch (error) {
          reject(error);
          return;
        }
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject, arrived });
        try {
          transport.send(text);
        } catch (error) {
          pending.delete(id);
          reject(error);
        }
      });
    },

    async listen(event: string, handler: EventHandler): Promise<() => void> {
      let handlers = listeners.get(event);
      if (!handlers) {
        handlers = new Set();
        listeners.set(event, handlers);
      }
      // Each registration is its own entry, even for the same function.
      const entry: EventHandler = (e) => handler(e);
      handlers.add(entry);
      return () => {
        handlers.delete(entry);
      };
    },

    async exit(code: number): Promise<void> {
      transport.send(JSON.stringify({ kind: 'exit', code }));
    },
  };
}
