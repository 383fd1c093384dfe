import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { createUiBridge } from '../bridge/ui_bridge';
import { MockTransport, settle } from '../test_support/mock_transport';
import { makeServer } from '../test_support/servers';
import { createLaunchFlow } from './launch_flow';

function flow() {
  const transport = new MockTransport();
  return { transport, launch: createLaunchFlow(createUiBridge(transport)) };
}

describe('launchServer', () => {
  it('launches on the game port with the mods in order and a null password', async () => {
    const { transport, launch } = flow();
    const server = makeServer({ host: '1.2.3.4', game_port: 2402, query_port: 27016 });
    const done = launch.launchServer(server, [3, 1, 2]);
    expect(get(launch.launching)).toBe(true);
    expect(transport.invokes('launch')[0].args).toEqual({ addr: '1.2.3.4:2402', mods: [3, 1, 2], password: null });
    transport.answer('launch', false, null);
    await done;
    expect(get(launch.launching)).toBe(false);
  });

  it('asks once per passworded server and never sends one server the password of another', async () => {
    const { transport, launch } = flow();
    const first = makeServer({ is_passworded: true });
    const second = makeServer({ is_passworded: true });
    await launch.launchServer(first, []);
    expect([get(launch.promptOpen), transport.invokes('launch')]).toEqual([true, []]);

    launch.setPassword(first, 'secret');
    void launch.launchServer(first, []);
    launch.closePrompt();
    void launch.launchServer(first, []);
    expect(transport.invokes('launch').map((m) => m.args.password)).toEqual(['secret', 'secret']);

    await launch.launchServer(second, []);
    expect(get(launch.promptOpen)).toBe(true);
    launch.setPassword(second, '');
    void launch.launchServer(second, []);
    expect(transport.invokes('launch').map((m) => m.args.password)).toEqual(['secret', 'secret', '']);
  });

  it('keeps the flag while any launch still runs', async () => {
    const { transport, launch } = flow();
    const server = makeServer();
    void launch.launchServer(server, []);
    void launch.launchServer(server, []);
    transport.answer('launch', true, null);
    await settle();
    expect(get(launch.launching)).toBe(true);
    transport.answer('launch', true, null);
    await settle();
    expect(get(launch.launching)).toBe(false);
  });

  it('does nothing without a selection', async () => {
    const { transport, launch } = flow();
    await launch.launchServer(null, [1]);
    expect(transport.sent).toEqual([]);
  });
});
