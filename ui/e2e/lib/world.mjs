// A deterministic server directory for the page tests and the benchmark.
// Self-contained (no imports, no outer names) so that it can also run inside
// the page as an init script.
export function generateDirectory(count, seed) {
  let state = seed >>> 0 || 1;
  const next = () => {
    // xorshift32
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 0x100000000;
  };
  const pick = (list) => list[Math.floor(next() * list.length)];
  const maps = ['chernarusplus', 'enoch', 'deerisle', 'namalsk', 'sakhal', 'banov', 'esseker'];
  const regions = [
    ['EU', ['DE', 'FR', 'GB', 'PL', 'NL']],
    ['NA', ['US', 'CA']],
    ['RU', ['RU']],
    ['AS', ['JP', 'SG']],
    ['OC', ['AU']],
  ];
  const words = [
    'Alpha',
    'Bravo',
    'Charlie',
    'Delta',
    'Echo',
    'Frontier',
    'Wolf',
    'Raven',
    'Survivor',
    'Hardcore',
    'PvE',
    'PvP',
    'Vanilla',
    'Zombie',
    'Noob',
  ];
  const directory = {};
  for (let i = 0; i < count; i++) {
    const host = `10.${(i >> 16) & 255}.${(i >> 8) & 255}.${i & 255}`;
    const query_port = 27016 + (i % 3);
    const [region, countries] = pick(regions);
    const offline = next() < 0.05;
    const modded = next() < 0.6;
    const slots = pick([10, 32, 50, 60, 64, 100, 127]);
    const players = offline ? 0 : Math.floor(next() * (slots + 1));
    const hour = Math.floor(next() * 24);
    const minute = Math.floor(next() * 60);
    directory[`${host}:${query_port}`] = {
      name: `${pick(words)} ${pick(words)} #${i}`,
      host,
      game_port: 2302 + (i % 3),
      query_port,
      country: next() < 0.03 ? null : pick(countries),
      region: next() < 0.02 ? null : region,
      flags: next() < 0.03 ? 2 : 0,
      players,
      slots,
      queue: !offline && players === slots ? Math.floor(next() * 10) : 0,
      map: pick(maps),
      time: offline ? '' : `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`,
      is_1pp: next() < 0.2,
      day_factor: pick([1, 2, 4, 6, 8]),
      day_length: null,
      night_factor: pick([1, 2, 4, 8]),
      night_length: null,
      modded,
      is_modded: modded,
      is_passworded: next() < 0.1,
      mods: modded
        ? Array.from({ length: 1 + Math.floor(next() * 8) }, () => 1559212036 + Math.floor(next() * 400))
        : [],
      ping: Math.floor(next() * 300),
      offline,
    };
  }
  return directory;
}
