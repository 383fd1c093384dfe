// A transport double for the page's unit tests: records what the page sends
// and lets a test answer commands and emit events.
import type { NativeMessage, Transport } from '../bridge/transport';

export interface SentInvoke {
  kind: 'invoke';
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

export interface SentExit {
  kind: 'exit';
  code: number;
}

export class MockTransport implements Transport {
  readonly sent: Array<SentInvoke | SentExit> = [];
  private handler: ((message: NativeMessage) => void) | null = null;

  send(message: string): void {
    this.sent.push(JSON.parse(message));
  }

  onMessage(handler: (message: NativeMessage) => void): void {
    this.handler = handler;
  }

  invokes(cmd?: string): SentInvoke[] {
    return this.sent.filter((m): m is SentInvoke => m.kind === 'invoke' && (cmd === undefined || m.cmd === cmd));
  }

  commands(): string[] {
    return this.invokes().map((m) => m.cmd);
  }

  deliver(message: NativeMessage): void {
    this.handler?.(message);
  }

  /** Answers the oldest unanswered invocation of `cmd`. */
  answer(cmd: string, ok: boolean, value: unknown): void {
    const invoke = this.invokes(cmd).find((m) => !this.answered.has(m.id));
    if (!invoke) throw new Error(`no pending ${cmd}`);
    this.answered.add(invoke.id);
    this.deliver({ kind: 'answer', id: invoke.id, ok, value });
  }

  private readonly answered = new Set<number>();
}

/** Lets every settled promise run its continuations. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
