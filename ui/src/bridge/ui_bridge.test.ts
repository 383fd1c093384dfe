import { describe, expect, it, vi } from 'vitest';
import { MockTransport, settle } from '../test_support/mock_transport';
import type { CommandName } from './commands';
import { createUiBridge } from './ui_bridge';

describe('UiBridge', () => {
  it('sends each command with its own id and an object of arguments', () => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    void bridge.invoke('load_servers');
    void bridge.invoke('refresh', { addr: '1.2.3.4:2303' });
    expect(transport.sent).toEqual([
      { kind: 'invoke', id: expect.any(Number), cmd: 'load_servers', args: {} },
      { kind: 'invoke', id: expect.any(Number), cmd: 'refresh', args: { addr: '1.2.3.4:2303' } },
    ]);
    const [a, b] = transport.invokes();
    expect(a.id).not.toBe(b.id);
  });

  it('matches answers to their commands by id, in any order', async () => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    const first = bridge.invoke('load_maps');
    const second = bridge.invoke('load_mods');
    const [m1, m2] = transport.invokes();
    transport.deliver({ kind: 'answer', id: m2.id, ok: true, value: [2] });
    transport.deliver({ kind: 'answer', id: m1.id, ok: true, value: [1] });
    expect(await first).toEqual([1]);
    expect(await second).toEqual([2]);
  });

  it.each([
    ['a null rejection of a service failure', null],
    ["the shell's rejection text", 'command foo not found'],
  ])('rejects with %s', async (_label, value) => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    const result = bridge.invoke('foo' as CommandName);
    transport.answer('foo', false, value);
    await expect(result).rejects.toBe(value);
  });

  it('ignores answers nobody waits for, and answers each command once', async () => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    const result = bridge.invoke('is_running');
    const { id } = transport.invokes()[0];
    transport.deliver({ kind: 'answer', id: id + 100, ok: true, value: 'stray' });
    transport.deliver({ kind: 'answer', id, ok: true, value: true });
    transport.deliver({ kind: 'answer', id, ok: false, value: null });
    expect(await result).toBe(true);
  });

  it('delivers events to their listeners until the registration ends', async () => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    const downloads = vi.fn();
    const other = vi.fn();
    const stop = await bridge.listen('mod_download', downloads);
    await bridge.listen('refresh_info', other);
    transport.deliver({ kind: 'event', event: 'mod_download', payload: [123, 50] });
    stop();
    transport.deliver({ kind: 'event', event: 'mod_download', payload: [123, 100] });
    expect(downloads).toHaveBeenCalledTimes(1);
    expect(downloads).toHaveBeenCalledWith({ event: 'mod_download', payload: [123, 50] });
    expect(other).not.toHaveBeenCalled();
  });

  it('asks for the exit with its code', async () => {
    const transport = new MockTransport();
    await createUiBridge(transport).exit(1);
    await settle();
    expect(transport.sent).toEqual([{ kind: 'exit', code: 1 }]);
  });
});
