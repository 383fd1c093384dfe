// The filter bar in a real browser: the search field, the filter panel and
// its sections, the check lists, the player range and the mode words.
import { assert, assertEqual, test } from './lib/harness.mjs';
import { generateDirectory } from './lib/world.mjs';

const WAIT = { timeout: 10_000 };
const SEED = 20240611;
const COUNT = 10_000;
const FIRST_MOD = 1559212036;

const MODS = Array.from({ length: 200 }, (_, i) => ({
  id: FIRST_MOD + i,
  name: `Mod ${String(i).padStart(3, '0')}`,
  num_servers: 1,
}));
// Display names distinct from the ids servers carry in `map`, as a real
// catalogue has them; two maps of one name, one id in another case.
const SUN = { sunrise_jan: 8, sunset_jan: 16, sunrise_jul: 4, sunset_jul: 20, num_servers: null };
const NO_SUN = { sunrise_jan: null, sunset_jan: null, sunrise_jul: null, sunset_jul: null, num_servers: null };
const MAPS = [
  { id: 'chernarusplus', name: 'Chernarus', ...SUN },
  { id: 'enoch', name: 'Livonia', ...SUN },
  { id: 'deerisle', name: 'Deer Isle', ...NO_SUN },
  { id: 'DeerIsle', name: 'Deer Isle', ...NO_SUN },
];

const directory = Object.values(generateDirectory(COUNT, SEED));
/** How many servers pass the default filter plus `test`. */
const expected = (test) => directory.filter((s) => (s.flags & 2) === 0 && s.players <= 127 && test(s)).length;

async function openPage(ctx, options = {}) {
  const opened = await ctx.open({ count: COUNT, seed: SEED, maps: MAPS, mods: MODS, ...options });
  await opened.page.goto(ctx.baseUrl);
  await opened.page.waitForSelector('[data-testid=server-row]', WAIT);
  return opened;
}

/** The number of servers in the shown list (its height over 32 px rows). */
const listLength = (page) =>
  page.$eval('[data-testid=row-area] > .rows', (el) => Math.round(parseFloat(el.style.height) / 32));

async function waitForListLength(page, length, what) {
  try {
    await page.waitForFunction(
      (n) => Math.round(parseFloat(document.querySelector('[data-testid=row-area] > .rows').style.height) / 32) === n,
      length,
      WAIT,
    );
  } catch {
    throw new Error(`${what}: expected ${length} servers, the list shows ${await listLength(page)}`);
  }
}

/** The directory records of the rows that exist. */
const shownRecords = (page) =>
  page.$$eval('[data-testid=server-row]', (rows) => rows.map((r) => window.__e2e.directory[r.dataset.key]));

async function openSection(page, name) {
  if (
    !(await page
      .getByTestId('filter-panel')
      .isVisible()
      .catch(() => false))
  ) {
    await page.getByTestId('filter-button').click();
    await page.getByTestId('filter-panel').waitFor(WAIT);
  }
  const section = page.getByTestId(`section-${name}`);
  if ((await section.getAttribute('data-state')) !== 'open') await section.locator('button').first().click();
  await section.locator('[data-state=open]').first().waitFor(WAIT);
  return section;
}

const row = (section, label) => section.getByTestId('tri-state').filter({ hasText: label });

test('the panel opens below the button, kept 8 px inside the window, and closes three ways', async (ctx) => {
  const { page } = await openPage(ctx);
  const button = page.getByTestId('filter-button');
  const bb = await button.boundingBox();
  assertEqual([bb.x, bb.y, bb.width, bb.height], [8, 8, 32, 32], 'the filter button');
  const search = await page.getByTestId('search').boundingBox();
  assertEqual([search.x, search.height, search.x + search.width], [48, 32, 1272], 'the search field takes the rest');
  assertEqual(
    await page.getByTestId('search').getAttribute('placeholder'),
    'Search for a server or a map...',
    'placeholder',
  );

  await button.click();
  const panel = page.getByTestId('filter-panel');
  await panel.waitFor(WAIT);
  const pb = await panel.boundingBox();
  assertEqual([pb.x, pb.y, pb.width], [8, 45, 192], 'panel moved inside the window, 5 px below the button');
  const titles = await panel.locator('[data-accordion-trigger]').allTextContents();
  assertEqual(
    titles.map((t) => t.trim()),
    ['Regions', 'Maps', 'Mods', 'General'],
    'section titles',
  );
  await ctx.screenshot(page, 'filter-panel.png');

  // Focus stays inside the panel.
  for (let i = 0; i < 6; i++) await page.keyboard.press('Tab');
  assert(await panel.evaluate((el) => el.contains(document.activeElement)), 'focus kept inside the open panel');

  // Keyboard between the titles.
  await panel.locator('[data-accordion-trigger]').first().focus();
  const focused = () => page.evaluate(() => document.activeElement.textContent.trim());
  await page.keyboard.press('End');
  assertEqual(await focused(), 'General', 'End');
  await page.keyboard.press('ArrowUp');
  assertEqual(await focused(), 'Mods', 'ArrowUp');
  await page.keyboard.press('Home');
  assertEqual(await focused(), 'Regions', 'Home');
  await page.keyboard.press('ArrowDown');
  assertEqual(await focused(), 'Maps', 'ArrowDown');

  await button.click();
  await panel.waitFor({ state: 'detached', ...WAIT });
  await button.click();
  await panel.waitFor(WAIT);
  await page.mouse.click(900, 400);
  await panel.waitFor({ state: 'detached', ...WAIT });
  await button.click();
  await panel.waitFor(WAIT);
  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached', ...WAIT });
});

test('one section at a time, its chevron turned; 4 maps make a 128 px list, 200 mods a 256 px scrolling one', async (ctx) => {
  const { page } = await openPage(ctx);
  const maps = await openSection(page, 'maps');
  const mapList = maps.getByTestId('check-list');
  assertEqual((await mapList.boundingBox()).height, 128, 'Maps list height');
  const chevron = maps.locator('.chevron');
  await page.waitForFunction(
    () => getComputedStyle(document.querySelector('[data-testid=section-maps] .chevron')).transform !== 'none',
    null,
    WAIT,
  );
  assertEqual(await chevron.evaluate((el) => getComputedStyle(el).transitionDuration), '0.075s', 'chevron transition');

  const mods = await openSection(page, 'mods');
  await maps.locator('[data-testid=check-list]').waitFor({ state: 'detached', ...WAIT });
  assertEqual(await page.locator('[data-accordion-content][data-state=open]').count(), 1, 'one section open');
  const modList = mods.getByTestId('check-list');
  assertEqual((await modList.boundingBox()).height, 256, 'Mods list height');
  assertEqual(await modList.evaluate((el) => el.scrollHeight), 6400, 'the Mods list scrolls over 200 rows');
  assert((await modList.getByTestId('tri-state').count()) <= 9, 'only the rows in view are built');
  await modList.evaluate((el) => (el.scrollTop = 3200));
  await row(mods, 'Mod 100').waitFor(WAIT);
  assert((await modList.getByTestId('tri-state').count()) <= 9, 'still only the rows in view');
  await ctx.screenshot(page, 'filter-mods.png');

  await mods.locator('[data-accordion-trigger]').click();
  await page.waitForFunction(
    () => document.querySelector('[data-accordion-content][data-state=open]') === null,
    null,
    WAIT,
  );
});

test('a Europe click includes EU and a second click clears it; "Chernarus" keeps exactly the servers on chernarusplus', async (ctx) => {
  const { page } = await openPage(ctx);
  const all = expected(() => true);
  await waitForListLength(page, all, 'at start');
  const regions = await openSection(page, 'regions');
  const europe = row(regions, 'Europe');
  await europe.click();
  assertEqual(await europe.getAttribute('data-state'), 'include', 'Europe included');
  await waitForListLength(
    page,
    expected((s) => s.region === 'EU'),
    'Europe',
  );
  assert(
    (await shownRecords(page)).every((s) => s.region === 'EU'),
    'only European servers',
  );
  await ctx.screenshot(page, 'filter-europe.png');
  await europe.click();
  assertEqual(await europe.getAttribute('data-state'), 'none', 'Europe back to none, no exclude state');
  await waitForListLength(page, all, 'Europe cleared');

  const maps = await openSection(page, 'maps');
  assertEqual(
    await maps
      .getByTestId('tri-state')
      .allTextContents()
      .then((t) => t.map((l) => l.trim())),
    ['Chernarus', 'Livonia', 'Deer Isle', 'Deer Isle'],
    'display names, two maps of one name in two rows',
  );
  await row(maps, 'Chernarus').click();
  const onChernarus = expected((s) => s.map === 'chernarusplus');
  assert(onChernarus > 0, 'the world has servers on chernarusplus');
  await waitForListLength(page, onChernarus, 'Chernarus');
  assert(
    (await shownRecords(page)).every((s) => s.map === 'chernarusplus'),
    'only servers on chernarusplus',
  );
  // The id "DeerIsle" matches the servers' "deerisle": both sides lower-cased.
  const deerIsle = row(maps, 'Deer Isle');
  await deerIsle.nth(1).click();
  assertEqual(
    [await deerIsle.nth(0).getAttribute('data-state'), await deerIsle.nth(1).getAttribute('data-state')],
    ['none', 'include'],
    'the two rows are chosen apart',
  );
  await waitForListLength(
    page,
    expected((s) => s.map === 'chernarusplus' || s.map === 'deerisle'),
    'Chernarus and Deer Isle',
  );
});

test('three clicks on a mod go include, exclude, none; the excluded mod hides every server listing it', async (ctx) => {
  const { page } = await openPage(ctx);
  const mods = await openSection(page, 'mods');
  const mod = row(mods, 'Mod 001');
  const id = FIRST_MOD + 1;
  const lists = (s) => (s.mods ?? []).includes(id);

  await mod.click();
  assertEqual(await mod.getAttribute('data-state'), 'include', 'first click');
  await waitForListLength(page, expected(lists), 'included');
  await mod.click();
  assertEqual(await mod.getAttribute('data-state'), 'exclude', 'second click');
  await waitForListLength(
    page,
    expected((s) => !lists(s)),
    'excluded',
  );
  assert(!(await shownRecords(page)).some(lists), 'no shown server lists the excluded mod');
  await ctx.screenshot(page, 'filter-mod-excluded.png');
  await mod.click();
  assertEqual(await mod.getAttribute('data-state'), 'none', 'third click');
  await waitForListLength(
    page,
    expected(() => true),
    'none',
  );
});

test('choices survive closing and reopening the panel', async (ctx) => {
  const { page } = await openPage(ctx);
  let mods = await openSection(page, 'mods');
  for (const label of ['Mod 002', 'Mod 004']) {
    await row(mods, label).click();
    await row(mods, label).click();
  }
  await row(mods, 'Mod 003').click();
  const excluded = (s) => !(s.mods ?? []).some((m) => m === FIRST_MOD + 2 || m === FIRST_MOD + 4);
  await waitForListLength(
    page,
    expected((s) => excluded(s) && (s.mods ?? []).includes(FIRST_MOD + 3)),
    'two excluded, one included',
  );

  await page.getByTestId('filter-button').click();
  await page.getByTestId('filter-panel').waitFor({ state: 'detached', ...WAIT });
  mods = await openSection(page, 'mods');
  const states = await Promise.all(
    ['Mod 002', 'Mod 003', 'Mod 004', 'Mod 005'].map((l) => row(mods, l).getAttribute('data-state')),
  );
  assertEqual(states, ['exclude', 'include', 'exclude', 'none'], 'rows rebuilt from the lists');
  assertEqual(await row(mods, 'Mod 002').locator('svg').count(), 2, 'the cross over the square');
});

test('the players range keeps min <= max when the thumbs cross, and follows the keys', async (ctx) => {
  const { page } = await openPage(ctx);
  await openSection(page, 'general');
  const thumbs = page.locator('[data-slider-thumb]');
  const value = async () => [
    Number(await page.getByTestId('player-min').textContent()),
    Number(await page.getByTestId('player-max').textContent()),
  ];
  assertEqual(await value(), [0, 127], 'initial range');
  const track = await page.getByTestId('player-slider').boundingBox();
  const at = (v) => track.x + (track.width * v) / 127;
  const drag = async (thumb, to) => {
    const b = await thumbs.nth(thumb).boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(at(to), b.y + b.height / 2, { steps: 8 });
    await page.mouse.up();
  };
  await drag(1, 40);
  const [, upper] = await value();
  assert(upper > 30 && upper < 50, `upper thumb near 40, got ${upper}`);
  await drag(0, 100);
  const [lo, hi] = await value();
  assert(lo === upper && hi > 90 && hi < 110, `the thumbs swapped: got ${lo}..${hi}`);
  await waitForListLength(
    page,
    expected((s) => s.players >= lo && s.players <= hi),
    'range after the crossing',
  );
  assert(
    (await shownRecords(page)).every((s) => s.players >= lo && s.players <= hi),
    'shown players within the range',
  );
  await ctx.screenshot(page, 'filter-players.png');

  await thumbs.nth(0).focus();
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  assertEqual((await value())[0], 1, 'Home then one step right');
  await thumbs.nth(1).focus();
  await page.keyboard.press('End');
  assertEqual(await value(), [1, 127], 'End');
  await waitForListLength(
    page,
    expected((s) => s.players >= 1),
    'range 1..127',
  );
});

test('"vanilla" hides modded servers and "all" shows them again', async (ctx) => {
  const { page } = await openPage(ctx);
  await openSection(page, 'general');
  const word = (type) => page.locator(`[data-testid=mode-words] [data-type=${type}]`);
  assertEqual((await page.getByTestId('mode-words').textContent()).trim(), 'all / vanilla / modded', 'the mode words');
  assertEqual(await word('none').evaluate((el) => getComputedStyle(el).color), 'rgb(0, 0, 0)', 'the current word');
  assertEqual(await word('vanilla').evaluate((el) => getComputedStyle(el).color), 'rgb(148, 163, 184)', 'another word');
  await word('vanilla').click();
  await waitForListLength(
    page,
    expected((s) => !s.is_modded),
    'vanilla',
  );
  assert(!(await shownRecords(page)).some((s) => s.is_modded), 'no modded server shown');
  await word('modded').click();
  await waitForListLength(
    page,
    expected((s) => s.is_modded),
    'modded',
  );
  await word('none').click();
  await waitForListLength(
    page,
    expected(() => true),
    'all',
  );
});

test('typing three letters filters three times, at every keystroke', async (ctx) => {
  const { page } = await openPage(ctx);
  const search = page.getByTestId('search');
  await search.click();
  let phrase = '';
  for (const letter of 'WoL') {
    await page.keyboard.type(letter);
    phrase += letter;
    const p = phrase.toLowerCase();
    await waitForListLength(
      page,
      expected((s) => s.name.toLowerCase().includes(p) || s.map.toLowerCase().includes(p)),
      `after "${phrase}"`,
    );
  }
  assertEqual(await search.inputValue(), 'WoL', 'the field keeps the text');
  await ctx.screenshot(page, 'filter-search.png');
});
