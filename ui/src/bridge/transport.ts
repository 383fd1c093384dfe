// The channel the native shell injects before any page script runs. The
// page sends JSON texts and receives parsed messages (answers and events).
// A large answer arrives as the address of its value, which the shell serves
// once; the page's transport fetches it and hands on the same message a small
// answer would have been.

export type NativeMessage =
  | { kind: 'answer'; id: number; ok: boolean; value: unknown }
  | { kind: 'event'; event: string; payload: unknown }
  /** The answer to `id` has arrived and its value is being fetched; the answer follows. */
  | { kind: 'arrived'; id: number };

export interface Transport {
  send(message: string): void;
  onMessage(handler: (message: NativeMessage) => void): void;
}

/** An answer whose value is fetched from `fetch`: read as JSON, or taken as the string itself. */
export interface FetchedAnswer {
  kind: 'answer';
  id: number;
  ok: true;
  fetch: string;
  form: 'json' | 'text';
}

/** What the injected channel delivers. */
export type Delivery = NativeMessage | FetchedAnswer;

export interface InjectedChannel {
  send(message: string): void;
  onMessage(handler: (delivery: Delivery) => void): void;
  /** Writes a debug line to the program's log; only the shell's own channel has it. */
  mark?(text: string): void;
  /** Fetches a body that the shell offers once; only the shell's own channel has it. */
  fetch?(address: string): Promise<FetchedBody>;
}

/** The part of a fetch response the transport reads. */
export interface FetchedBody {
  ok: boolean;
  status: number;
  text(): Promise<string>;
  json(): Promise<unknown>;
}

export type Fetcher = (address: string) => Promise<FetchedBody>;

declare global {
  interface Window {
    __MORVANE_TRANSPORT__?: InjectedChannel;
  }
}

function isFetched(delivery: Delivery): delivery is FetchedAnswer {
  return delivery.kind === 'answer' && typeof (delivery as Partial<FetchedAnswer>).fetch === 'string';
}

async function fetchAnswer(answer: FetchedAnswer, load: Fetcher): Promise<NativeMessage> {
  try {
    const response = await load(answer.fetch);
    if (!response.ok) throw new Error(`status ${response.status}`);
    const value = answer.form === 'text' ? await response.text() : await response.json();
    return { kind: 'answer', id: answer.id, ok: true, value };
  } catch (error) {
    // The command still ends: it is rejected with the reason as its text.
    return { kind: 'answer', id: answer.id, ok: false, value: `the answer could not be fetched: ${String(error)}` };
  }
}

/**
 * The channel as a Transport: fetched answers are resolved with `load`, and
 * every message is handed on in the order it was delivered, so that those
 * after a fetched answer wait for its value. A fetched answer is announced
 * at once by an `arrived` notice, which waits for nothing. A handler that
 * throws does not stop the messages after it.
 */
export function resolvingTransport(channel: InjectedChannel, load: Fetcher): Transport {
  let handler: ((message: NativeMessage) => void) | null = null;
  const queue: Array<{ message: NativeMessage | null }> = [];
  const hand = (message: NativeMessage) => {
    try {
      handler?.(message);
    } catch (error) {
      console.error(error);
    }
  };
  const drain = () => {
    while (queue.length > 0 && queue[0].message !== null) hand(queue.shift()!.message!);
  };
  const receive = (delivery: Delivery) => {
    if (delivery === null || typeof delivery !== 'object') return;
    const slot: { message: NativeMessage | null } = { message: null };
    queue.push(slot);
    if (isFetched(delivery)) {
      void fetchAnswer(delivery, load).then((message) => {
        slot.message = message;
        drain();
      });
      hand({ kind: 'arrived', id: delivery.id });
    } else {
      slot.message = delivery;
      drain();
    }
  };
  let listening = false;
  return {
    send: (message) => channel.send(message),
    onMessage(h) {
      handler = h;
      if (!listening) {
        listening = true;
        channel.onMessage(receive);
      }
    },
  };
}

/** The injected transport, or an error when the page runs outside the shell. */
export function injectedTransport(): Transport {
  const channel = typeof window === 'undefined' ? undefined : window.__MORVANE_TRANSPORT__;
  if (!channel) throw new Error('no native transport');
  // The shell gives an offered body only to its channel's own fetch.
  return resolvingTransport(channel, (address) =>
    channel.fetch ? channel.fetch(address) : Promise.reject(new Error('the channel cannot fetch')),
  );
}

/** A debug line in the program's log, for timing the page (bench/startup); nothing outside the shell. */
export function markInShellLog(text: string): void {
  if (typeof window !== 'undefined') window.__MORVANE_TRANSPORT__?.mark?.(text);
}
