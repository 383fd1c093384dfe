// The native side as the page tests see it: an init script that defines
// window.__MORVANE_TRANSPORT__ before the page's script runs. Every command
// is recorded in window.__e2e; refreshes wait until a test answers them.
import { generateDirectory } from './world.mjs';

function installMock({ count, seed, generatorSource, servers, maps, mods, subscribed, holdLaunch }) {
  // eslint-disable-next-line no-new-func
  const generate = new Function(`return (${generatorSource})`)();
  // `servers` replaces the generated directory (a test that needs a few
  // servers with known fields).
  const directory = servers ?? generate(count, seed);
  let handler = null;
  const queued = [];
  const deliver = (message) => {
    // Answers arrive later, on the page's event loop, as from the shell.
    setTimeout(() => (handler ? handler(message) : queued.push(message)), 0);
  };
  const e2e = {
    directory,
    commands: [],
    /** Every command with its arguments, in the order sent. */
    invokes: [],
    pendingLaunches: [],
    logs: [],
    exits: [],
    pendingRefreshes: [],
    answer(id, ok, value) {
      deliver({ kind: 'answer', id, ok, value });
    },
    /** Sends a native event to the page. */
    emit(event, payload) {
      deliver({ kind: 'event', event, payload });
    },
    /** Answers the oldest waiting launch (with `holdLaunch`). */
    answerLaunch(ok, value = null) {
      const pending = e2e.pendingLaunches.shift();
      if (!pending) return false;
      e2e.answer(pending.id, ok, value);
      return true;
    },
    /** Answers the oldest waiting refresh of `addr` with `value` (a record or null). */
    answerRefresh(addr, ok, value) {
      const at = e2e.pendingRefreshes.findIndex((r) => r.addr === addr);
      if (at < 0) return false;
      const [pending] = e2e.pendingRefreshes.splice(at, 1);
      e2e.answer(pending.id, ok, value);
      return true;
    },
  };
  const answers = {
    load_servers: () => JSON.stringify(directory),
    load_maps: () => maps ?? [],
    load_mods: () => mods ?? [],
    load_subbed_mods: () => subscribed ?? [],
    launch: () => null,
    show_main: () => null,
    hide_splash: () => null,
  };
  window.__e2e = e2e;
  window.__MORVANE_TRANSPORT__ = {
    send(text) {
      const message = JSON.parse(text);
      if (message.kind === 'exit') {
        e2e.exits.push(message.code);
        return;
      }
      e2e.commands.push(message.cmd);
      e2e.invokes.push({ cmd: message.cmd, args: message.args });
      if (['trace', 'debug', 'info', 'warn', 'error'].includes(message.cmd)) {
        e2e.logs.push([message.cmd, message.args.msg]);
        e2e.answer(message.id, true, null);
      } else if (message.cmd === 'launch' && holdLaunch) {
        e2e.pendingLaunches.push({ id: message.id });
      } else if (message.cmd === 'refresh') {
        e2e.pendingRefreshes.push({ id: message.id, addr: message.args.addr });
      } else if (answers[message.cmd]) {
        e2e.answer(message.id, true, answers[message.cmd]());
      } else {
        e2e.answer(message.id, false, `command ${message.cmd} not found`);
      }
    },
    onMessage(h) {
      handler = h;
      for (const message of queued.splice(0)) h(message);
    },
  };
}

/**
 * Adds the mock to every page of the context. Options: `count` and `seed` of
 * the generated directory, or `servers` in its place; the catalogues `maps`,
 * `mods` and `subscribed`; `holdLaunch` keeps every launch waiting for
 * `answerLaunch`.
 */
export async function addMockTransport(
  context,
  {
    count = 10_000,
    seed = 20240611,
    servers = null,
    maps = null,
    mods = null,
    subscribed = null,
    holdLaunch = false,
  } = {},
) {
  await context.addInitScript(installMock, {
    count,
    seed,
    generatorSource: generateDirectory.toString(),
    servers,
    maps,
    mods,
    subscribed,
    holdLaunch,
  });
}

export { generateDirectory };
