// Server records for the page's unit tests.
import type { Server } from '../stores/server';

let counter = 0;

export function makeServer(overrides: Partial<Server> = {}): Server {
  counter += 1;
  return {
    name: `Server ${counter}`,
    host: '10.0.0.1',
    game_port: 2302,
    query_port: 27000 + counter,
    country: 'DE',
    region: 'EU',
    flags: 0,
    players: 10,
    slots: 60,
    queue: 0,
    map: 'chernarusplus',
    time: '12:00',
    is_1pp: false,
    day_factor: 1,
    day_length: null,
    night_factor: 1,
    night_length: null,
    modded: false,
    is_modded: false,
    is_passworded: false,
    mods: [],
    ping: 50,
    offline: false,
    ...overrides,
  };
}
