import { describe, expect, it } from 'vitest';
import { MockTransport } from '../test_support/mock_transport';
import { redirectConsole } from './console_redirect';
import { createLogBridge } from './log_bridge';
import { createUiBridge } from './ui_bridge';

function redirected() {
  const transport = new MockTransport();
  const log = createLogBridge(createUiBridge(transport));
  const target = { ...console } as Console;
  const debug = target.debug;
  redirectConsole(log, target);
  return { transport, target, debug };
}

describe('console redirection', () => {
  it.each([
    ['log', [1, 'two', true], 'info', '1 two true'],
    ['warn', ['a', 1], 'warn', 'a 1'],
    ['error', [null], 'error', ''],
    ['error', ['x', undefined, null, 'y'], 'error', 'x   y'],
    ['log', [], 'info', ''],
    ['error', [new Error('boom')], 'error', 'Error: boom'],
  ] as const)('console.%s(%j) sends %s with "%s"', (method, args, cmd, msg) => {
    const { transport, target } = redirected();
    (target[method] as (...a: unknown[]) => void)(...args);
    expect(transport.invokes()).toEqual([{ kind: 'invoke', id: expect.any(Number), cmd, args: { msg } }]);
  });

  it('returns at once and drops a failed log command', async () => {
    const { transport, target } = redirected();
    expect(target.warn('shutting down')).toBeUndefined();
    // The native side rejects: nothing surfaces as an unhandled rejection.
    transport.answer('warn', false, null);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(transport.commands()).toEqual(['warn']);
  });

  it('leaves the other console outputs alone', () => {
    const { transport, target, debug } = redirected();
    expect(target.debug).toBe(debug);
    expect(transport.sent).toEqual([]);
  });
});

describe('LogBridge', () => {
  it('sends every level with the text form of its value', () => {
    const transport = new MockTransport();
    const log = createLogBridge(createUiBridge(transport));
    log.trace(1);
    log.debug(null);
    log.info('i');
    log.warn({ toString: () => 'w' });
    log.error(undefined);
    expect(transport.invokes().map((m) => [m.cmd, m.args.msg])).toEqual([
      ['trace', '1'],
      ['debug', 'null'],
      ['info', 'i'],
      ['warn', 'w'],
      ['error', 'undefined'],
    ]);
  });
});
