import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLogBridge } from '../bridge/log_bridge';
import { createUiBridge } from '../bridge/ui_bridge';
import { createCatalogue } from '../stores/catalogue';
import { createFavoritesStore } from '../stores/favorites';
import { createServerStore } from '../stores/server_store';
import { MockTransport, settle } from '../test_support/mock_transport';
import { startUi } from './start_ui';

const LOADS = ['load_servers', 'load_maps', 'load_mods', 'load_subbed_mods'];

function start(mount: () => void = () => {}) {
  const transport = new MockTransport();
  const bridge = createUiBridge(transport);
  const log = createLogBridge(bridge);
  const favorites = createFavoritesStore(window.localStorage);
  const servers = createServerStore({ bridge, favorites });
  const catalogue = createCatalogue(bridge);
  const mountMainScreen = vi.fn(mount);
  const done = startUi({
    bridge,
    log,
    loads: [
      (answered) => servers.loadDirectory(answered),
      () => catalogue.loadMaps(),
      () => catalogue.loadMods(),
      () => catalogue.loadSubscribedMods(),
    ],
    mountMainScreen,
  });
  return { transport, mountMainScreen, done, servers, catalogue };
}

function answerAllLoads(transport: MockTransport, directory = '{}'): void {
  transport.answer('load_maps', true, [{ id: 'chernarusplus' }]);
  transport.answer('load_subbed_mods', true, [1, 2]);
  transport.answer('load_mods', true, []);
  transport.answer('load_servers', true, directory);
}

describe('startUi', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => vi.useRealTimers());

  it('starts the four loads at once', () => {
    const { transport } = start();
    expect(transport.commands()).toEqual(LOADS);
  });

  it('mounts after the last load, shows 600 ms later, hides the splash after show_main answered', async () => {
    const { transport, mountMainScreen, catalogue } = start();
    transport.answer('load_maps', true, [{ id: 'm' }]);
    transport.answer('load_mods', true, []);
    transport.answer('load_subbed_mods', true, [7]);
    await settle();
    expect(mountMainScreen).not.toHaveBeenCalled();

    transport.answer('load_servers', true, '{}');
    await settle();
    expect(mountMainScreen).toHaveBeenCalledOnce();
    expect(catalogue.subscribed).toEqual([7]);

    await vi.advanceTimersByTimeAsync(599);
    expect(transport.commands()).not.toContain('show_main');
    await vi.advanceTimersByTimeAsync(1);
    expect(transport.commands().slice(4)).toEqual(['show_main']);

    await vi.advanceTimersByTimeAsync(1000);
    expect(transport.commands()).not.toContain('hide_splash');
    transport.answer('show_main', true, null);
    await settle();
    expect(transport.commands().slice(4)).toEqual(['show_main', 'hide_splash']);
  });

  it('does not hide the splash when show_main fails, and reports nothing', async () => {
    const { transport } = start();
    answerAllLoads(transport);
    await vi.advanceTimersByTimeAsync(600);
    transport.answer('show_main', false, null);
    await settle();
    expect(transport.commands().slice(4)).toEqual(['show_main']);
  });

  it.each([
    ['a null rejection', (t: MockTransport) => t.answer('load_servers', false, null), 'Init failed: undefined'],
    [
      "the shell's rejection text",
      (t: MockTransport) => t.answer('load_mods', false, 'command load_mods not found'),
      'Init failed: undefined',
    ],
    [
      'a directory that is not JSON',
      (t: MockTransport) => t.answer('load_servers', true, '{oops'),
      expect.stringMatching(/^Init failed: .+/),
    ],
    [
      'a directory that is an array',
      (t: MockTransport) => t.answer('load_servers', true, '[]'),
      'Init failed: the directory is not a JSON object',
    ],
    [
      'a directory that is not JSON, answered last',
      (t: MockTransport) => answerAllLoads(t, '{oops'),
      expect.stringMatching(/^Init failed: .+/),
    ],
  ])('fails on %s: logs the error, exits with 1, never shows the window', async (_label, fail, line) => {
    const { transport, mountMainScreen, done } = start();
    fail(transport);
    await done;
    const error = transport.invokes('error');
    expect(error).toHaveLength(1);
    expect(error[0].args.msg).toEqual(line);
    expect(transport.sent.at(-1)).toEqual({ kind: 'exit', code: 1 });
    expect(mountMainScreen).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(5000);
    expect(transport.commands()).not.toContain('show_main');
  });

  it('runs the delay from the last answer, reading and mounting within it, and shows only once mounted', async () => {
    const transport = new MockTransport();
    const bridge = createUiBridge(transport);
    const shown = () => transport.commands().includes('show_main');
    let readAt = -1;
    let showWhileMounting = false;
    const started = Date.now();
    const done = startUi({
      bridge,
      log: createLogBridge(bridge),
      loads: [
        // Answered at once, then 400 ms spent reading.
        (answered) => {
          answered();
          return new Promise((resolve) => setTimeout(() => resolve((readAt = Date.now() - started)), 400));
        },
        () => Promise.resolve(),
      ],
      mountMainScreen: () => {
        // A mount that outlasts what is left of the delay.
        vi.advanceTimersByTime(300);
        showWhileMounting = shown();
      },
    });
    await vi.advanceTimersByTimeAsync(400);
    await done;
    expect(readAt).toBe(400);
    expect(showWhileMounting).toBe(false);
    expect(Date.now() - started).toBe(700);
    expect(shown()).toBe(true);
  });

  it('fails at the first failing load without waiting for the others', async () => {
    const { transport, done } = start();
    transport.answer('load_maps', false, null);
    await done;
    expect(transport.sent.at(-1)).toEqual({ kind: 'exit', code: 1 });
  });

  it('fails when the main screen cannot be created, and never shows the window', async () => {
    const { transport, done } = start(() => {
      throw new Error('mount broke');
    });
    answerAllLoads(transport);
    await done;
    expect(transport.invokes('error')[0].args.msg).toBe('Init failed: mount broke');
    expect(transport.sent.at(-1)).toEqual({ kind: 'exit', code: 1 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(transport.commands()).not.toContain('show_main');
  });
});
