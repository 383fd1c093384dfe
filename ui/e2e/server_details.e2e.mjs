// The details panel and the launch flow in a real browser, with a small
// directory of known servers: header, chart, details grid, mod pager,
// password prompt, launch arguments, download progress and the clipboard.
import { assert, assertEqual, test } from './lib/harness.mjs';

const WAIT = { timeout: 10_000 };

const SUN = { sunrise_jan: 8, sunset_jan: 16, sunrise_jul: 4, sunset_jul: 20, num_servers: 3 };
const MAPS = [{ id: 'chernarusplus', name: 'Chernarus', ...SUN }];

const CF = 1559212036; // "CF", subscribed
const ZED = 1559212037; // "Zed", subscribed
const ALPHA = 1559212038; // "alpha"
const UNKNOWN = 1559212039; // not in the catalogue
const LONG_MOD = 1559212040; // a name of one unbroken word
const MODS = [
  { id: CF, name: 'CF', num_servers: 1 },
  { id: ZED, name: 'Zed', num_servers: 1 },
  { id: ALPHA, name: 'alpha', num_servers: 1 },
  { id: LONG_MOD, name: '@' + 'M'.repeat(300), num_servers: 1 },
];
const LONG_NAME = 'LONGTAG ' + 'W'.repeat(292);
// A name of 100,000 characters in words, and country values that are no
// two-letter code.
const HUGE_NAME = Array.from({ length: 12500 }, (_, i) => `word${String(i % 1000).padStart(3, '0')}`).join(' ');
const LONG_COUNTRIES = ['Germany', 'DEU', 'W'.repeat(300), 'D', '🇩🇪'];
const MANY = Array.from({ length: 120 }, (_, i) => 1700000000 + i);

function server(n, fields) {
  return {
    name: `Server ${n}`,
    host: `10.1.0.${n}`,
    game_port: 2302,
    query_port: 27016,
    country: 'DE',
    region: 'EU',
    flags: 0,
    players: 100 - n,
    slots: 60,
    queue: 0,
    map: 'chernarusplus',
    time: '14:05',
    is_1pp: false,
    day_factor: 1,
    day_length: null,
    night_factor: 1,
    night_length: null,
    modded: false,
    is_modded: false,
    is_passworded: false,
    mods: [],
    ping: 40,
    offline: false,
    ...fields,
  };
}

const SERVERS = [
  server(1, {
    name: 'Alpha Base',
    game_port: 2402,
    query_port: 27100,
    players: 12,
    queue: 3,
    is_1pp: true,
    day_factor: 4,
    night_factor: 2,
    is_passworded: true,
    is_modded: true,
    modded: true,
    mods: [ALPHA, ZED, UNKNOWN, CF],
  }),
  server(2, { name: 'Bravo Base', is_passworded: true, day_factor: 0.125, night_factor: -1 }),
  server(3, {
    name: 'Charlie Open',
    country: 'XK',
    map: 'banov',
    is_modded: true,
    modded: true,
    mods: MANY.slice(0, 31),
  }),
  server(4, { name: 'Delta Many', country: null, is_modded: true, modded: true, mods: MANY, night_factor: 0 }),
  server(5, { name: 'Echo Vanilla', mods: [CF, ZED], is_modded: false }),
  // The shapes real directories carry; nobody plays there, so they list last.
  server(6, { name: LONG_NAME, players: 0, is_modded: true, modded: true, mods: [LONG_MOD, CF] }),
  server(7, { name: 'Foxtrot Overflow', players: 0, day_factor: 1e39, night_factor: 2 }),
  server(8, { name: 'Golf Fast', players: 0, day_factor: 1234.5, night_factor: 3.4028234663852886e38 }),
  server(9, { name: HUGE_NAME, players: 0 }),
  ...LONG_COUNTRIES.map((country, i) => server(10 + i, { name: `Country ${i}`, players: 0, country })),
];
const DIRECTORY = Object.fromEntries(SERVERS.map((s) => [`${s.host}:${s.query_port}`, s]));
const byName = (name) => SERVERS.find((s) => s.name === name);

async function openPanel(ctx, options = {}) {
  const opened = await ctx.open({ servers: DIRECTORY, maps: MAPS, mods: MODS, subscribed: [ZED, CF, 42], ...options });
  await opened.page.goto(ctx.baseUrl);
  await opened.page.waitForSelector('[data-testid=server-row]', WAIT);
  return opened;
}

async function select(page, name) {
  await page.locator('[data-testid=server-row] [data-testid=name]', { hasText: name }).click();
  await page.waitForFunction(
    (n) => document.querySelector('[data-testid=details-name]')?.textContent === n,
    name,
    WAIT,
  );
}

const launches = (page) =>
  page.evaluate(() => window.__e2e.invokes.filter((i) => i.cmd === 'launch').map((i) => i.args));

async function waitForLaunches(page, n) {
  await page.waitForFunction(
    (count) => window.__e2e.invokes.filter((i) => i.cmd === 'launch').length === count,
    n,
    WAIT,
  );
}

const text = async (locator) => (await locator.textContent()).trim();
const modRows = (page) =>
  page.$$eval('[data-testid=mod-row]', (rows) =>
    rows.map((r) => ({
      name: r.querySelector('.name').textContent,
      percent: r.querySelector('[data-testid=mod-percent]')?.textContent ?? null,
      tick: r.querySelector('[data-testid=mod-tick]') !== null,
      background: getComputedStyle(r).backgroundColor,
    })),
  );

test('the panel shows the header, the chart and the details of the selected server', async (ctx) => {
  const { page } = await openPanel(ctx);
  await select(page, 'Alpha Base');
  assertEqual(await text(page.getByTestId('details-country')), 'Germany', 'country name');
  assertEqual(await text(page.getByTestId('details-address')), '10.1.0.1:2402', 'address with the game port');
  assertEqual(await text(page.getByTestId('play')), 'Play', 'the button');
  const facts = [];
  for (let i = 0; i < 6; i++) facts.push(await text(page.getByTestId(`fact-${i}`)));
  assertEqual(facts, ['12 of 60 +3 queued', '1PP', '4.00x', '2.00x', 'chernarusplus', '14:05'], 'details grid');
  assertEqual(await text(page.getByTestId('copy-Query:')), '10.1.0.1:27100', 'query address');
  const titles = await page.locator('[data-testid=details-panel] .title').allTextContents();
  assertEqual(titles, ['Hours per day & night', 'Details', 'Mods'], 'titles');
  const chart = page.getByTestId('day-night-chart');
  const box = await chart.boundingBox();
  assert(
    box.width > 500 && Math.abs(box.width / box.height - 5) < 0.05,
    `chart at 5:1, got ${box.width}x${box.height}`,
  );
  // Hover January's day bar for the screenshot's tooltip.
  await page.mouse.move(box.x + box.width * 0.075, box.y + box.height * 0.75);
  await ctx.screenshot(page, 'details-alpha.png');

  await select(page, 'Bravo Base');
  assertEqual(
    [await text(page.getByTestId('fact-2')), await text(page.getByTestId('fact-3'))],
    ['0.13x', '-1.00x'],
    'two decimals',
  );
  assertEqual(await page.locator('[data-testid=mod-pager]').count(), 0, 'no mods block for a vanilla server');

  await select(page, 'Charlie Open');
  assertEqual(await text(page.getByTestId('details-country')), 'XK', 'an unknown code shows itself');
  assertEqual(await page.getByTestId('day-night-chart').count(), 0, 'no chart without the map');
  assertEqual(await page.getByTestId('chart-block').count(), 1, 'the chart block stays');

  await select(page, 'Delta Many');
  assertEqual(await text(page.getByTestId('details-country')), '', 'no country');
  assertEqual(await page.getByTestId('day-night-chart').count(), 0, 'no chart with a night factor of 0');

  await select(page, 'Echo Vanilla');
  assertEqual(await page.locator('[data-testid=mod-pager]').count(), 0, 'no mods block when is_modded is false');
});

test('the mods are paged by 15 with the subscribed ones first', async (ctx) => {
  const { page } = await openPanel(ctx);
  await select(page, 'Alpha Base');
  const rows = await modRows(page);
  assertEqual(
    rows.map((r) => r.name),
    ['CF', 'Zed', String(UNKNOWN), 'alpha'],
    'mod order',
  );
  assertEqual(
    rows.map((r) => r.tick),
    [true, true, false, false],
    'ticks on the subscribed',
  );
  assertEqual(
    rows.map((r) => r.background),
    ['rgb(226, 232, 240)', 'rgba(0, 0, 0, 0)', 'rgb(226, 232, 240)', 'rgba(0, 0, 0, 0)'],
    'shading',
  );

  await select(page, 'Charlie Open');
  const prev = page.getByRole('button', { name: 'Previous' });
  const next = page.getByRole('button', { name: 'Next' });
  assertEqual(
    [await text(page.getByTestId('page-text')), await prev.isDisabled(), await next.isDisabled()],
    ['1 of 3', true, false],
    'page 1',
  );
  assertEqual((await modRows(page)).length, 15, 'fifteen rows');
  await next.click();
  await next.click();
  assertEqual(
    [await text(page.getByTestId('page-text')), await prev.isDisabled(), await next.isDisabled()],
    ['3 of 3', false, true],
    'page 3',
  );
  assertEqual(
    (await modRows(page)).map((r) => r.name),
    [String(MANY[30])],
    'the last page shows one row',
  );

  await select(page, 'Delta Many');
  assertEqual(await text(page.getByTestId('page-text')), '1 of 8', 'a new selection starts at page 1');
  for (let i = 0; i < 7; i++) await next.click();
  assertEqual([await text(page.getByTestId('page-text')), await next.isDisabled()], ['8 of 8', true], 'page 8');
  await ctx.screenshot(page, 'details-pager.png');
});

test('the password is asked once per server and never sent to another; Escape with the prompt open clears the selection', async (ctx) => {
  const { page } = await openPanel(ctx);
  const alpha = byName('Alpha Base');
  await select(page, 'Alpha Base');
  await page.getByTestId('play').click();
  const field = page.getByTestId('password-field');
  await field.waitFor(WAIT);
  assert(await field.evaluate((el) => el === document.activeElement), 'focus moves to the field');
  assertEqual(await field.getAttribute('type'), 'password', 'masked input');
  const dim = await page.getByTestId('password-dim').boundingBox();
  assertEqual([dim.x, dim.width, dim.height], [640, 640, 720], 'the right half is dimmed');
  assertEqual(await launches(page), [], 'no launch before the password');
  await ctx.screenshot(page, 'password-prompt.png');

  await page.keyboard.type('wrong');
  await page.keyboard.press('Enter');
  await waitForLaunches(page, 1);
  await field.fill('secret');
  await page.keyboard.press('Enter');
  await waitForLaunches(page, 2);
  assert(await field.isVisible(), 'the prompt stays open after Enter');
  const [first, second] = await launches(page);
  assertEqual(first, { addr: '10.1.0.1:2402', mods: [CF, ZED, UNKNOWN, ALPHA], password: 'wrong' }, 'first launch');
  assertEqual(second.password, 'secret', 'the corrected password');

  await page.keyboard.press('Escape');
  await field.waitFor({ state: 'detached', ...WAIT });
  await page.waitForFunction(() => document.querySelector('[data-testid=details-panel]') === null, null, WAIT);
  assertEqual(await page.locator('[data-testid=server-row].selected').count(), 0, 'Escape cleared the selection');

  await select(page, 'Alpha Base');
  await page.getByTestId('play').click();
  await waitForLaunches(page, 3);
  assertEqual((await launches(page))[2].password, 'secret', 'the same server launches without asking');
  assertEqual(await page.getByTestId('password-field').count(), 0, 'no prompt the second time');

  await select(page, 'Bravo Base');
  await page.getByTestId('play').click();
  await page.getByTestId('password-field').waitFor(WAIT);
  await page.keyboard.press('Enter');
  await waitForLaunches(page, 4);
  assertEqual(
    (await launches(page))[3],
    { addr: '10.1.0.2:2302', mods: [], password: '' },
    "the second server's own (empty) password",
  );

  // A click outside the box closes the prompt without clearing the selection.
  await page.mouse.click(1200, 700);
  await page.getByTestId('password-field').waitFor({ state: 'detached', ...WAIT });
  assertEqual(await text(page.getByTestId('details-name')), 'Bravo Base', 'still selected');

  await select(page, 'Charlie Open');
  await page.getByTestId('play').click();
  await waitForLaunches(page, 5);
  assertEqual((await launches(page))[4].password, null, 'no password: null');
  assert(
    !(await launches(page)).some((l) => l.addr !== alpha.host + ':2402' && l.password === 'secret'),
    "nobody else got Alpha's password",
  );
});

test('the button reads "Launching..." and is disabled until the launch ends, also when it is rejected', async (ctx) => {
  const { page } = await openPanel(ctx, { holdLaunch: true });
  await select(page, 'Echo Vanilla');
  const play = page.getByTestId('play');
  await play.click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid=play]').textContent.trim() === 'Launching...',
    null,
    WAIT,
  );
  assert(await play.isDisabled(), 'disabled while launching');
  assertEqual((await launches(page))[0].mods, [CF, ZED], 'a vanilla server still sends its ordered mods');
  await ctx.screenshot(page, 'launching.png');
  await page.evaluate(() => window.__e2e.answerLaunch(false, null));
  await page.waitForFunction(
    () => document.querySelector('[data-testid=play]').textContent.trim() === 'Play',
    null,
    WAIT,
  );
  assert(!(await play.isDisabled()), 'enabled again');
});

test('download events 12.5 then 100 show 12.50% and then the tick', async (ctx) => {
  const { page } = await openPanel(ctx);
  await select(page, 'Alpha Base');
  const alphaRow = () => modRows(page).then((rows) => rows.find((r) => r.name === 'alpha'));
  await page.evaluate((id) => window.__e2e.emit('mod_download', [id, 12.5]), ALPHA);
  await page.waitForFunction(
    () => document.querySelector('[data-testid=mod-percent]')?.textContent === '12.50%',
    null,
    WAIT,
  );
  assertEqual(
    await alphaRow(),
    { name: 'alpha', percent: '12.50%', tick: false, background: 'rgba(0, 0, 0, 0)' },
    'downloading',
  );
  await ctx.screenshot(page, 'download-progress.png');
  await page.evaluate((id) => window.__e2e.emit('mod_download', [id, 100]), ALPHA);
  await page.waitForFunction(() => document.querySelector('[data-testid=mod-percent]') === null, null, WAIT);
  assertEqual(
    await alphaRow(),
    { name: 'alpha', percent: null, tick: true, background: 'rgba(0, 0, 0, 0)' },
    'finished',
  );
  assertEqual(
    (await modRows(page)).map((r) => r.name),
    ['CF', 'Zed', String(UNKNOWN), 'alpha'],
    'the order is kept',
  );

  // The finished mod now counts as subscribed for the next selection and launch.
  await select(page, 'Bravo Base');
  await select(page, 'Alpha Base');
  // Upper case before lower case in UTF-16 order: "alpha" after "Zed".
  assertEqual(
    (await modRows(page)).map((r) => r.name),
    ['CF', 'Zed', 'alpha', String(UNKNOWN)],
    'subscribed first after the download',
  );
  await page.getByTestId('play').click();
  await page.getByTestId('password-field').waitFor(WAIT);
  await page.keyboard.press('Enter');
  await waitForLaunches(page, 1);
  assertEqual((await launches(page))[0].mods, [CF, ZED, ALPHA, UNKNOWN], 'the launch order follows');
});

test('the header address and the Query value go to the clipboard', async (ctx) => {
  const { page, context } = await openPanel(ctx);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ctx.baseUrl });
  await select(page, 'Alpha Base');
  await page.getByTestId('details-address').locator('svg').click();
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === '10.1.0.1:2402', null, WAIT);
  await page.getByTestId('copy-Query:').click();
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === '10.1.0.1:27100', null, WAIT);
  await page.getByTestId('copy-Game:').click();
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === '10.1.0.1:2402', null, WAIT);
});

test('a long unbroken name wraps inside the panel: no sideways scroll, Play in view', async (ctx) => {
  const { page } = await openPanel(ctx);
  await select(page, LONG_NAME);
  // The panel's width eases in over 150 ms: measure once it has settled.
  await page
    .waitForFunction(
      () => {
        const play = document.querySelector('[data-testid=play]')?.getBoundingClientRect();
        return play !== undefined && play.right <= Math.min(1280, window.innerWidth);
      },
      null,
      WAIT,
    )
    .catch(() => {});
  const width = (testid) =>
    page.$eval(`[data-testid=${testid}]`, (el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
  const panel = await width('details-panel');
  assertEqual(panel.scroll, panel.client, 'the panel scroll width equals its client width');
  const list = await width('row-area');
  assertEqual(list.scroll, list.client, 'the server list does not scroll sideways either');
  const play = await page.getByTestId('play').boundingBox();
  const panelBox = await page.getByTestId('details-panel').boundingBox();
  assert(
    play.x >= panelBox.x && play.x + play.width <= Math.min(1280, panelBox.x + panelBox.width),
    `Play in view: ${JSON.stringify(play)}`,
  );
  assert(play.y >= 0 && play.y + play.height <= 720, 'Play in view vertically');
  const mods = await page.$$eval('[data-testid=mod-row]', (rows) => rows.map((r) => r.scrollWidth <= r.clientWidth));
  assertEqual(mods, [true, true], 'mod rows clip their names');
  await ctx.screenshot(page, 'details-long-name.png');
});

test('a factor beyond the float range shows none, before and after a refresh; 1234.5 shows 1234.50x', async (ctx) => {
  const { page } = await openPanel(ctx);
  const factors = async () => [await text(page.getByTestId('fact-2')), await text(page.getByTestId('fact-3'))];
  await select(page, 'Golf Fast');
  assertEqual(
    await factors(),
    ['1234.50x', '340282346638528859811704183484516925440.00x'],
    'two decimals, no exponent',
  );

  await select(page, 'Foxtrot Overflow');
  assertEqual(await factors(), ['', '2.00x'], 'no day factor from the directory');
  assertEqual(await page.getByTestId('day-night-chart').count(), 0, 'no chart');
  // The native side reads 1e39 as an infinite float and writes it as null.
  const key = '10.1.0.7:27016';
  await page.locator(`[data-key="${key}"] [aria-label=Refresh]`).click();
  await page.waitForFunction(() => window.__e2e.pendingRefreshes.length === 1, null, WAIT);
  const refreshed = { ...DIRECTORY[key], day_factor: null, ping: 30 };
  await page.evaluate(([k, v]) => window.__e2e.answerRefresh(k, true, v), [key, refreshed]);
  await page.waitForFunction(
    (k) => document.querySelector(`[data-key="${k}"] [aria-label=Refresh]`).dataset.refreshing === 'false',
    key,
    WAIT,
  );
  assertEqual(await factors(), ['', '2.00x'], 'the same after the refresh');
  assertEqual(await page.getByTestId('day-night-chart').count(), 0, 'still no chart');
});

test('an overlong country leaves the ping dot in view and shows no code; a two-letter code shows', async (ctx) => {
  const { page } = await openPanel(ctx);
  const cell = (key) =>
    page.$eval(`[data-key="${key}"] [data-testid=ping-cell]`, (el) => {
      const box = el.getBoundingClientRect();
      const dot = el.querySelector('[data-testid=ping-dot]')?.getBoundingClientRect();
      return {
        text: el.textContent.trim(),
        dotInside: dot !== undefined && dot.width > 0 && dot.left >= box.left && dot.right <= box.right,
        fits: el.scrollWidth <= el.clientWidth,
      };
    });
  const codes = [
    ['10.1.0.1:27100', 'DE'],
    ['10.1.0.3:27016', 'XK'],
    ['10.1.0.4:27016', ''],
  ];
  for (const [i] of LONG_COUNTRIES.entries()) codes.push([`10.1.0.${10 + i}:27016`, '']);
  for (const [key, text] of codes) {
    assertEqual(await cell(key), { text, dotInside: true, fits: true }, `the ping cell of ${key}`);
  }
  await ctx.screenshot(page, 'list-long-country.png');
  // In the panel, an overlong country gives way to the address.
  const key = '10.1.0.12:27016';
  await page.locator(`[data-key="${key}"] [data-testid=name]`).click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid=details-name]')?.textContent === 'Country 2',
    null,
    WAIT,
  );
  const panel = await page.$eval('[data-testid=details-panel]', (el) => {
    const box = el.getBoundingClientRect();
    const address = el.querySelector('[data-testid=details-address]').getBoundingClientRect();
    return {
      scrolls: el.scrollWidth > el.clientWidth,
      addressInside: address.left >= box.left && address.right <= box.right,
    };
  });
  assertEqual(panel, { scrolls: false, addressInside: true }, 'the panel with an overlong country');
});

test('a name of 100,000 characters takes a few lines in the panel, the whole of it on hover', async (ctx) => {
  const { page } = await openPanel(ctx);
  const key = '10.1.0.9:27016';
  await page.locator(`[data-key="${key}"] [data-testid=name]`).click();
  await page.waitForFunction(
    (n) => document.querySelector('[data-testid=details-name]')?.textContent.length === n,
    HUGE_NAME.length,
    WAIT,
  );
  const name = await page.$eval('[data-testid=details-name]', (el) => ({
    lines: el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight),
    title: el.title,
  }));
  assert(name.lines <= 3.01, `the name takes ${name.lines} lines`);
  assert(name.title === HUGE_NAME, 'the whole name is its title');
  // The rest of the panel is in view below the name: the chart and the details grid.
  const grid = await page.getByTestId('fact-5').boundingBox();
  assert(grid !== null && grid.y + grid.height <= 720, `the details grid in view: ${JSON.stringify(grid)}`);
  assertEqual(await page.getByTestId('day-night-chart').count(), 1, 'the chart');
  await ctx.screenshot(page, 'details-huge-name.png');
});

// Names from outside written right to left, and a Latin one with a Hebrew
// word: each drawn in its own direction wherever the page shows a server
// name, a map or a mod name.
const HEBREW = 'שרת הישרדות ישראלי 1PP';
const MIXED = 'Alpha שרת Bravo';
const HEBREW_LONG = `${'שרת הישרדות ישראלי '.repeat(30)}1PP`;
const BIDI_MAPS = [HEBREW, MIXED].map((id) => ({ id, name: id, ...SUN }));
const BIDI_MODS = [HEBREW, MIXED].map((name, i) => ({ id: 1800000000 + i, name, num_servers: 1 }));
const BIDI = Object.fromEntries(
  [HEBREW, MIXED, HEBREW_LONG].map((name, i) => [
    `10.2.0.${i}:27016`,
    server(i, { host: `10.2.0.${i}`, name, map: BIDI_MAPS[i]?.id ?? HEBREW, is_modded: true, modded: true }),
  ]),
);
for (const [i, mod] of BIDI_MODS.entries()) BIDI[`10.2.0.${i}:27016`].mods = [mod.id];

/**
 * Where each letter of the one text of `element` is drawn: its left and
 * right, in the order of the text; and the element's own box.
 */
function glyphs(element) {
  const node = document.createTreeWalker(element, NodeFilter.SHOW_TEXT).nextNode();
  const range = document.createRange();
  const letters = [...node.data].map((c, i) => {
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const { left, right } = range.getBoundingClientRect();
    return { c, left, right };
  });
  const { left, right } = element.getBoundingClientRect();
  return { text: node.data, letters, box: { left, right } };
}

/** What is wrong with how `text` is drawn (on lines that wrap if `wraps`), or nothing. */
function misdrawn({ text, letters, box }, wraps) {
  const part = (word) => {
    const at = text.indexOf(word);
    const drawn = letters.slice(at, at + word.length);
    const ordered = drawn.every((g, i) => i === 0 || Math.abs(g.left - drawn[i - 1].right) < 0.5);
    return { left: drawn[0].left, right: drawn.at(-1).right, ordered };
  };
  const hebrew = letters.filter((g) => /\p{Script=Hebrew}/u.test(g.c));
  const span = (gs) => ({ left: Math.min(...gs.map((g) => g.left)), right: Math.max(...gs.map((g) => g.right)) });
  const problems = [];
  if (text.length > 40) {
    // On one line, cut at its end: the first letter is drawn inside the box,
    // at its right; on wrapped lines, within the width of the box.
    const firstLetter = letters[0];
    const near = wraps ? box.left - 0.5 : box.right - 12;
    if (!(firstLetter.right <= box.right + 0.5 && firstLetter.left >= near))
      problems.push(`first letter at ${firstLetter.left}..${firstLetter.right}, box ${box.left}..${box.right}`);
    return problems;
  }
  const words = text === HEBREW ? ['1PP'] : ['Alpha', 'Bravo'];
  const parts = words.map(part);
  for (const [i, p] of parts.entries()) if (!p.ordered) problems.push(`"${words[i]}" torn apart`);
  const h = span(hebrew);
  if (text === HEBREW && !(parts[0].right <= h.left + 0.5)) problems.push('"1PP" not left of the Hebrew words');
  if (text === MIXED && !(parts[0].right <= h.left + 0.5 && h.right <= parts[1].left + 0.5))
    problems.push('not "Alpha", the Hebrew word, "Bravo" from left to right');
  // At the left of its box, or, for a right-to-left paragraph, at its right.
  if (wraps && text === HEBREW) {
    const end = Math.max(...letters.map((g) => g.right));
    if (Math.abs(end - box.right) > 1) problems.push(`ends at ${end}, not at the right of its box (${box.right})`);
  } else {
    const start = Math.min(...letters.map((g) => g.left));
    if (Math.abs(start - box.left) > 1) problems.push(`starts at ${start}, not at the left of its box (${box.left})`);
  }
  return problems;
}

test('names, maps and mod names draw in their own direction: "1PP" whole at the left of a Hebrew name, a Latin-first name as before', async (ctx) => {
  const { page } = await openPanel(ctx, { servers: BIDI, maps: BIDI_MAPS, mods: BIDI_MODS, subscribed: [] });
  const found = {};
  const look = async (where, locator) => {
    for (const element of await locator.all()) {
      const drawn = await element.evaluate(glyphs);
      found[`${where}: ${drawn.text.slice(0, 24)}`] = misdrawn(drawn, where === 'panel');
    }
  };
  await look('row', page.locator('[data-testid=server-row] [data-testid=name]'));
  for (const [key, { name }] of Object.entries(BIDI)) {
    await page.locator(`[data-key="${key}"] [data-testid=name]`).click();
    await page.waitForFunction(
      (n) => document.querySelector('[data-testid=details-name]')?.textContent === n,
      name,
      WAIT,
    );
    await look('panel', page.getByTestId('details-name'));
    if (name !== HEBREW_LONG) {
      await page.getByTestId('mod-row').waitFor(WAIT);
      await look('map', page.getByTestId('fact-4'));
      await look('mod', page.locator('[data-testid=mod-row] .name'));
    }
  }
  const lines = await page.$eval(
    '[data-testid=details-name]',
    (el) => el.getClientRects()[0].height / parseFloat(getComputedStyle(el).lineHeight),
  );
  assert(lines <= 3.01, `the long name takes ${lines} lines in the panel`);
  await ctx.screenshot(page, 'details-right-to-left.png');
  await page.keyboard.press('Escape');
  for (const section of ['maps', 'mods']) {
    if (section === 'maps') await page.getByTestId('filter-button').click();
    await page.getByTestId(`section-${section}`).locator('button').first().click();
    await page.locator(`[data-testid=section-${section}] [data-testid=tri-state]`).first().waitFor(WAIT);
    await look(`filter ${section}`, page.locator(`[data-testid=section-${section}] [data-testid=tri-state] .label`));
  }
  assertEqual(Object.keys(found).length, 14, 'texts measured');
  assertEqual(
    Object.entries(found).filter(([, problems]) => problems.length > 0),
    [],
    'texts drawn wrong',
  );
});
