// The page's map of the commands against the shell's command table, as the
// C++ test CommandTableDescription writes it into command_table.json.
import { describe, expect, it } from 'vitest';
import { commandArguments } from './commands';
import table from './command_table.json';

describe('commandArguments', () => {
  it('names every command of the shell, with its argument keys and kinds in its order', () => {
    expect(JSON.stringify(commandArguments)).toBe(JSON.stringify(table));
  });
});
