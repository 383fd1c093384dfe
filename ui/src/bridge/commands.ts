// The commands the shell answers: each name with its arguments, as the shell's
// command table (shell/commands/command_table.hpp) declares them, and the
// answer it resolves with. commands.test.ts holds the arguments against
// command_table.json, which a C++ test writes from the table itself.
import type { MapInfo, ModInfo } from '../stores/catalogue';
import type { Server } from '../stores/server';

/** How the shell decodes an argument ("?": may be null or left out). */
export type ArgumentKind = 'string' | 'string?' | 'u8' | 'u64' | 'string[]' | 'u64[]';

interface KindValue {
  string: string;
  'string?': string | null;
  u8: number;
  u64: number;
  'string[]': readonly string[];
  'u64[]': readonly number[];
}

const logArguments = { msg: 'string' } as const;
const refreshLevelArguments = { addrs: 'string[]', retries: 'u8' } as const;

export const commandArguments = {
  trace: logArguments,
  debug: logArguments,
  info: logArguments,
  warn: logArguments,
  error: logArguments,
  is_dev: {},
  show_main: {},
  hide_splash: {},
  load_servers: {},
  load_mods: {},
  load_maps: {},
  load_subbed_mods: {},
  refresh: { addr: 'string' },
  multi_refresh_info: refreshLevelArguments,
  multi_refresh_mods: refreshLevelArguments,
  is_running: {},
  launch: { addr: 'string', mods: 'u64[]', password: 'string?' },
} as const satisfies Record<string, Record<string, ArgumentKind>>;

export type CommandName = keyof typeof commandArguments;

type Declared<C extends CommandName> = (typeof commandArguments)[C];
type ValueOf<K> = K extends ArgumentKind ? KindValue[K] : never;
type RequiredArgs<C extends CommandName> = {
  [A in keyof Declared<C> as Declared<C>[A] extends `${string}?` ? never : A]: ValueOf<Declared<C>[A]>;
};
type OptionalArgs<C extends CommandName> = {
  [A in keyof Declared<C> as Declared<C>[A] extends `${string}?` ? A : never]?: ValueOf<Declared<C>[A]>;
};

/** The arguments record of a command. */
export type CommandArgs<C extends CommandName> = RequiredArgs<C> & OptionalArgs<C>;

/** What each command resolves with (a rejection is null or the shell's text). */
export interface CommandAnswers extends Record<CommandName, unknown> {
  trace: null;
  debug: null;
  info: null;
  warn: null;
  error: null;
  is_dev: boolean;
  show_main: null;
  hide_splash: null;
  /** The directory as JSON text, keyed by server address. */
  load_servers: string;
  load_mods: ModInfo[];
  load_maps: MapInfo[];
  load_subbed_mods: number[];
  /** The refreshed server, or null when the address is not in the directory. */
  refresh: Server | null;
  multi_refresh_info: null;
  multi_refresh_mods: null;
  is_running: boolean;
  launch: null;
}

/** `invoke`'s parameters after the name: the arguments may be left out when none is required. */
export type InvokeRest<C extends CommandName> = keyof RequiredArgs<C> extends never
  ? [args?: CommandArgs<C>, arrived?: () => void]
  : [args: CommandArgs<C>, arrived?: () => void];
