import { describe, expect, it, vi } from 'vitest';
import { settle } from '../test_support/mock_transport';
import {
  resolvingTransport,
  type Delivery,
  type FetchedBody,
  type InjectedChannel,
  type NativeMessage,
} from './transport';
import { createUiBridge } from './ui_bridge';

class FakeChannel implements InjectedChannel {
  readonly sent: string[] = [];
  private handler: ((delivery: Delivery) => void) | null = null;
  send(message: string): void {
    this.sent.push(message);
  }
  onMessage(handler: (delivery: Delivery) => void): void {
    this.handler = handler;
  }
  deliver(delivery: Delivery): void {
    this.handler?.(delivery);
  }
}

/** A body served with `status`; text() hands back the bytes as they are. */
function body(text: string, status = 200): FetchedBody {
  return { ok: status === 200, status, text: async () => text, json: async () => JSON.parse(text) };
}

/** A fetcher whose answers the test releases one address at a time. */
function heldFetcher() {
  const waiting = new Map<string, (b: FetchedBody) => void>();
  const load = vi.fn((address: string) => new Promise<FetchedBody>((resolve) => waiting.set(address, resolve)));
  return { load, release: (address: string, b: FetchedBody) => waiting.get(address)!(b) };
}

describe('resolvingTransport', () => {
  it('resolves a fetched text as the string itself and a fetched JSON body as its value', async () => {
    const channel = new FakeChannel();
    const directory = '{"1.2.3.4:2302":{"name":"a \\"quoted\\" name"}}';
    const bodies: Record<string, string> = {
      'morvane://app/.once/a': directory,
      'morvane://app/.once/b': '[1,{"x":null}]',
    };
    const load = vi.fn(async (address: string) => body(bodies[address]));
    const bridge = createUiBridge(resolvingTransport(channel, load));

    const servers = bridge.invoke('load_servers');
    const mods = bridge.invoke('load_mods');
    const [first, second] = channel.sent.map((m) => JSON.parse(m).id as number);
    channel.deliver({ kind: 'answer', id: first, ok: true, fetch: 'morvane://app/.once/a', form: 'text' });
    channel.deliver({ kind: 'answer', id: second, ok: true, fetch: 'morvane://app/.once/b', form: 'json' });

    expect(await servers).toBe(directory);
    expect(await mods).toEqual([1, { x: null }]);
    expect(load.mock.calls).toEqual([['morvane://app/.once/a'], ['morvane://app/.once/b']]);
  });

  it('hands messages on in the order they came, those after a fetched answer once it is read', async () => {
    const channel = new FakeChannel();
    const { load, release } = heldFetcher();
    const seen: NativeMessage[] = [];
    resolvingTransport(channel, load).onMessage((m) => seen.push(m));

    channel.deliver({ kind: 'answer', id: 1, ok: true, value: 'small' });
    channel.deliver({ kind: 'answer', id: 2, ok: true, fetch: 'morvane://app/.once/2', form: 'text' });
    channel.deliver({ kind: 'event', event: 'refresh_info', payload: 3 });
    channel.deliver({ kind: 'answer', id: 4, ok: true, fetch: 'morvane://app/.once/4', form: 'json' });
    // Only the notices of the fetched answers pass what waits.
    const first = [
      { kind: 'answer', id: 1, ok: true, value: 'small' },
      { kind: 'arrived', id: 2 },
      { kind: 'arrived', id: 4 },
    ];
    expect(seen).toEqual(first);

    // The later body arrives first and still waits for the earlier one.
    release('morvane://app/.once/4', body('4'));
    await settle();
    expect(seen).toHaveLength(3);
    release('morvane://app/.once/2', body('two'));
    await settle();
    expect(seen).toEqual([
      ...first,
      { kind: 'answer', id: 2, ok: true, value: 'two' },
      { kind: 'event', event: 'refresh_info', payload: 3 },
      { kind: 'answer', id: 4, ok: true, value: 4 },
    ]);
  });

  it("announces an answer's arrival to its command once, a fetched one before its body is read", async () => {
    const channel = new FakeChannel();
    const { load, release } = heldFetcher();
    const bridge = createUiBridge(resolvingTransport(channel, load));
    const arrivals: string[] = [];
    const servers = bridge.invoke('load_servers', {}, () => arrivals.push('servers'));
    const maps = bridge.invoke('load_maps', {}, () => arrivals.push('maps'));
    const [first, second] = channel.sent.map((m) => JSON.parse(m).id as number);

    channel.deliver({ kind: 'answer', id: first, ok: true, fetch: 'morvane://app/.once/a', form: 'text' });
    expect(arrivals).toEqual(['servers']);
    // A small answer behind the fetched one arrives with it.
    channel.deliver({ kind: 'answer', id: second, ok: true, value: [] });
    await settle();
    expect(arrivals).toEqual(['servers']);

    release('morvane://app/.once/a', body('{}'));
    expect(await servers).toBe('{}');
    expect(await maps).toEqual([]);
    expect(arrivals).toEqual(['servers', 'maps']);
  });

  it.each([
    ['a refused address', async () => body('nothing is offered', 404), 'status 404'],
    ['a failed fetch', async () => Promise.reject(new TypeError('Load failed')), 'Load failed'],
    ['a body that is not JSON', async () => body('{"cut'), 'SyntaxError'],
  ])('rejects the command on %s and goes on with the next messages', async (_label, load, reason) => {
    const channel = new FakeChannel();
    const bridge = createUiBridge(resolvingTransport(channel, load));
    const answer = bridge.invoke('load_mods');
    const handler = vi.fn();
    await bridge.listen('refresh_info', handler);
    channel.deliver({
      kind: 'answer',
      id: JSON.parse(channel.sent[0]).id,
      ok: true,
      fetch: 'morvane://app/.once/x',
      form: 'json',
    });
    channel.deliver({ kind: 'event', event: 'refresh_info', payload: 1 });
    await expect(answer).rejects.toContain(reason);
    await settle();
    expect(handler).toHaveBeenCalledTimes(1);
  });
});
