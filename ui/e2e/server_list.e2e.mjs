// The page in a real browser with a 10,000-server directory: start-up, the
// virtual list, the header's orders, favourites, refresh and selection.
import { assert, assertEqual, test } from './lib/harness.mjs';

const WAIT = { timeout: 10_000 };

async function openList(ctx) {
  const opened = await ctx.open();
  await opened.page.goto(ctx.baseUrl);
  await opened.page.waitForSelector('[data-testid=server-row]', WAIT);
  return opened;
}

/** The rows that exist in the DOM, in list order. */
function rows(page) {
  return page.$$eval('[data-testid=server-row]', (elements) =>
    elements
      .map((row) => ({
        key: row.dataset.key,
        top: parseFloat(row.parentElement.style.top),
        name: row.querySelector('[data-testid=name]').textContent,
        players: row.querySelector('[data-testid=players]').textContent,
        favorite: row.querySelector('[aria-label=Favourite]').dataset.favorite === 'true',
        refreshing: row.querySelector('[aria-label=Refresh]').dataset.refreshing === 'true',
        selected: row.classList.contains('selected'),
        background: getComputedStyle(row).backgroundColor,
      }))
      .sort((a, b) => a.top - b.top),
  );
}

const rowAt = (page, index) => page.locator(`.slot[style*="top: ${index * 32}px"] [data-testid=server-row]`);

async function headerState(page) {
  return page.$$eval('[data-testid=list-header] [data-column]', (titles) =>
    titles
      .map((t) => ({ column: t.dataset.column, arrow: t.querySelector('svg')?.dataset.direction ?? null }))
      .filter((t) => t.arrow !== null),
  );
}

const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

test('start-up loads at once, shows the main window, then hides the splash; console output is logged', async (ctx) => {
  const { page } = await openList(ctx);
  await page.waitForFunction(() => window.__e2e.commands.includes('hide_splash'), null, WAIT);
  const commands = await page.evaluate(() => window.__e2e.commands);
  assertEqual(
    commands.slice(0, 4).sort(),
    ['load_maps', 'load_mods', 'load_servers', 'load_subbed_mods'],
    'the four loads first',
  );
  assertEqual(commands.slice(4, 6), ['show_main', 'hide_splash'], 'then show_main and hide_splash');
  await page.evaluate(() => {
    console.log('hello', null, 2);
    console.debug('not logged');
  });
  await page.waitForFunction(() => window.__e2e.logs.length > 0, null, WAIT);
  assertEqual(await page.evaluate(() => window.__e2e.logs), [['info', 'hello  2']], 'the log commands sent');
});

test('only the rows in view exist, plus one beyond each edge', async (ctx) => {
  const { page } = await openList(ctx);
  const area = page.getByTestId('row-area');
  assertEqual((await area.boundingBox()).height, 644, 'row area height at 720 px');
  const atTop = await rows(page);
  assertEqual(atTop.length, 22, 'rows at the top');
  assertEqual(atTop[0].top, 0, 'first row at 0');
  assert(atTop[0].background === 'rgb(226, 232, 240)', `first row shaded, got ${atTop[0].background}`);
  assert(atTop[1].background === 'rgba(0, 0, 0, 0)', `second row not shaded, got ${atTop[1].background}`);
  await ctx.screenshot(page, 'list-top.png');

  await area.evaluate((el) => (el.scrollTop = 5000 * 32));
  await page.waitForFunction(() => document.querySelector('.slot[style*="top: 160000px"]') !== null, null, WAIT);
  const middle = await rows(page);
  assertEqual(middle.length, 23, 'rows in the middle');
  assertEqual([middle[0].top, middle.at(-1).top], [4999 * 32, 5021 * 32], 'one row beyond each edge');

  // A new order keeps the scroll position.
  await page.locator('[data-testid=list-header] [data-column=name]').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid=list-header] [data-column=name] svg') !== null,
    null,
    WAIT,
  );
  assertEqual(await area.evaluate((el) => el.scrollTop), 5000 * 32, 'scroll position kept on a new order');
  const reordered = await rows(page);
  assertEqual([reordered[0].top, reordered.length], [4999 * 32, 23], 'the same slots show the new order');
  assert(
    reordered.some((r, i) => r.key !== middle[i].key),
    'other servers in those slots',
  );

  // A resize recomputes the row area's height and keeps the scroll position.
  await page.setViewportSize({ width: 1280, height: 400 });
  await page.waitForFunction(
    () => document.querySelector('[data-testid=row-area]').getBoundingClientRect().height === 324,
    null,
    WAIT,
  );
  assert((await area.evaluate((el) => el.scrollTop)) === 5000 * 32, 'scroll position kept on resize');
  assertEqual((await rows(page)).length, 13, 'rows after the resize');
});

test('a filter that shortens the scrolled list draws its last rows in the first frame after it', async (ctx) => {
  const { page } = await openList(ctx);
  const area = page.getByTestId('row-area');
  await area.evaluate((el) => (el.scrollTop = 5000 * 32));
  await page.waitForFunction(() => document.querySelector('.slot[style*="top: 160000px"]') !== null, null, WAIT);
  // The browser pulls the scroll position in at its next layout and tells
  // of it with a scroll event only at the frame after; the rows in view must
  // not wait for that event.
  const seen = await page.evaluate(async () => {
    const area = document.querySelector('[data-testid=row-area]');
    const search = document.querySelector('[data-testid=search]');
    search.value = '#12';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise(requestAnimationFrame);
    const tops = [...area.querySelectorAll('.slot')].map((slot) => parseFloat(slot.style.top));
    return {
      tops,
      scrollTop: area.scrollTop,
      height: area.clientHeight,
      length: area.querySelector('.rows').offsetHeight / 32,
    };
  });
  assert(seen.length > 40 && seen.length < 1000, `a list of some dozens of rows, got ${seen.length}`);
  assertEqual(seen.scrollTop, seen.length * 32 - seen.height, 'scrolled to the end of the shorter list');
  const first = Math.floor(seen.scrollTop / 32);
  const wanted = Array.from({ length: seen.length - first }, (_, i) => (first + i) * 32);
  const drawn = new Set(seen.tops);
  assertEqual(
    wanted.filter((top) => !drawn.has(top)),
    [],
    'every row in view drawn',
  );
});

test('header clicks give name asc, name desc, players desc, ping asc', async (ctx) => {
  const { page } = await openList(ctx);
  assertEqual(await headerState(page), [{ column: 'players', arrow: 'desc' }], 'initial arrow');
  const title = (column) => page.locator(`[data-testid=list-header] [data-column=${column}]`);

  await title('name').click();
  assertEqual(await headerState(page), [{ column: 'name', arrow: 'asc' }], 'after Name');
  let names = (await rows(page)).map((r) => r.name);
  assertEqual(names, [...names].sort(byCodeUnits), 'names ascending');

  await title('name').click();
  assertEqual(await headerState(page), [{ column: 'name', arrow: 'desc' }], 'after Name again');
  names = (await rows(page)).map((r) => r.name);
  assertEqual(names, [...names].sort(byCodeUnits).reverse(), 'names descending');

  await title('players').click();
  assertEqual(await headerState(page), [{ column: 'players', arrow: 'desc' }], 'after Players');
  const players = (await rows(page)).map((r) => Number(r.players.split('/')[0]));
  assertEqual(
    players,
    [...players].sort((a, b) => b - a),
    'players descending',
  );

  await title('ping').click();
  assertEqual(await headerState(page), [{ column: 'ping', arrow: 'asc' }], 'after Ping');
  const up = await title('ping')
    .locator('svg')
    .evaluate((svg) => getComputedStyle(svg).transform);
  assert(up === 'none', `the Ping arrow points up (no rotation), got ${up}`);
  await ctx.screenshot(page, 'header-ping-asc.png');
});

test('a favourite moves to the top only at the next order change and survives a reload', async (ctx) => {
  const { page } = await openList(ctx);
  const before = await rows(page);
  const chosen = before[5];
  await rowAt(page, 5).getByLabel('Favourite').click();
  await page.waitForFunction(
    (key) => document.querySelector(`[data-key="${key}"] [aria-label=Favourite]`).dataset.favorite === 'true',
    chosen.key,
    WAIT,
  );
  const after = await rows(page);
  assertEqual(after[5].key, chosen.key, 'the row stays where it was');
  assert(!after.some((r) => r.selected), 'the star does not select');
  const fill = await page.locator(`[data-key="${chosen.key}"] [aria-label=Favourite] svg`).getAttribute('fill');
  assertEqual(fill, 'rgb(245, 158, 11)', 'the star is filled');

  await page.locator('[data-testid=list-header] [data-column=name]').click();
  await page.waitForFunction(
    (key) => document.querySelector('.slot[style*="top: 0px"] [data-testid=server-row]').dataset.key === key,
    chosen.key,
    WAIT,
  );

  await page.reload();
  await page.waitForSelector('[data-testid=server-row]', WAIT);
  const reloaded = await rows(page);
  assertEqual(reloaded[0].key, chosen.key, 'first after the reload');
  assert(reloaded[0].favorite, 'still a favourite after the reload');
  assertEqual(
    await page.evaluate(() => localStorage.getItem('favorites')),
    JSON.stringify([chosen.key]),
    'stored favourites',
  );
});

test('the refresh icon turns until the answer arrives, without selecting the row', async (ctx) => {
  const { page } = await openList(ctx);
  const [first, second] = await rows(page);
  const icon = page.locator(`[data-key="${first.key}"] [aria-label=Refresh] .icon`);
  await page.locator(`[data-key="${first.key}"] [aria-label=Refresh]`).click();
  await page.waitForFunction(
    (key) => document.querySelector(`[data-key="${key}"] [aria-label=Refresh]`).dataset.refreshing === 'true',
    first.key,
    WAIT,
  );
  const angle = () => icon.evaluate((el) => getComputedStyle(el).transform);
  const a1 = await angle();
  await page.waitForFunction(
    ([key, start]) => getComputedStyle(document.querySelector(`[data-key="${key}"] .icon`)).transform !== start,
    [first.key, a1],
    WAIT,
  );
  assert(!(await rows(page)).some((r) => r.selected), 'the refresh does not select');
  await ctx.screenshot(page, 'refresh-turning.png');

  const record = await page.evaluate(
    (key) => ({ ...window.__e2e.directory[key], name: 'Refreshed server', ping: 42 }),
    first.key,
  );
  assert(
    await page.evaluate(([key, value]) => window.__e2e.answerRefresh(key, true, value), [first.key, record]),
    'refresh was pending',
  );
  await page.waitForFunction(
    (key) => document.querySelector(`[data-key="${key}"] [data-testid=name]`).textContent === 'Refreshed server',
    first.key,
    WAIT,
  );
  const done = await rows(page);
  assertEqual([done[0].key, done[0].refreshing], [first.key, false], 'stays in place and stops turning');
  await page.locator(`[data-key="${first.key}"] [data-testid=ping-cell]`).hover();
  assertEqual(
    (await page.locator(`[data-key="${first.key}"] [data-testid=ping-cell]`).textContent()).trim(),
    '42 ms',
    'the new ping on hover',
  );

  // A null answer: the old record stays and the icon stops.
  await page.locator(`[data-key="${second.key}"] [aria-label=Refresh]`).click();
  await page.waitForFunction(() => window.__e2e.pendingRefreshes.length === 1, null, WAIT);
  await page.evaluate((key) => window.__e2e.answerRefresh(key, true, null), second.key);
  await page.waitForFunction(
    (key) => document.querySelector(`[data-key="${key}"] [aria-label=Refresh]`).dataset.refreshing === 'false',
    second.key,
    WAIT,
  );
  assertEqual((await rows(page))[1].name, second.name, 'old name kept');
});

test('selecting narrows the list and hides Time and Queue; Escape restores it', async (ctx) => {
  const { page } = await openList(ctx);
  const width = (testId) => page.getByTestId(testId).evaluate((el) => el.getBoundingClientRect().width);
  assertEqual(await width('header-time'), 48, 'Time shown at start');
  const [, , third] = await rows(page);
  await page.locator(`[data-key="${third.key}"] [data-testid=name]`).click();
  const transition = await page.getByTestId('left-column').evaluate((el) => getComputedStyle(el).transition);
  assertEqual(transition, 'width 0.15s cubic-bezier(0.4, 0, 0.2, 1)', 'the left column animates its width');
  await page.waitForFunction(
    () => document.querySelector('[data-testid=left-column]').getBoundingClientRect().width === 640,
    null,
    WAIT,
  );
  await page.waitForFunction(
    () => document.querySelector('[data-testid=header-time]').getBoundingClientRect().width === 0,
    null,
    WAIT,
  );
  assertEqual(await width('header-queue'), 0, 'Queue hidden');
  const selected = (await rows(page)).filter((r) => r.selected);
  assertEqual(
    selected.map((r) => r.key),
    [third.key],
    'the clicked row is selected',
  );
  assertEqual(selected[0].background, 'rgb(147, 197, 253)', 'selected background');
  const rowTime = await page
    .locator(`[data-key="${third.key}"] [data-testid=time]`)
    .evaluate((el) => el.getBoundingClientRect().width);
  assertEqual(rowTime, 0, 'the row hides its time too');
  await ctx.screenshot(page, 'selected.png');

  await page.keyboard.press('Escape');
  await page.waitForFunction(
    () => document.querySelector('[data-testid=left-column]').getBoundingClientRect().width === 1280,
    null,
    WAIT,
  );
  await page.waitForFunction(
    () => document.querySelector('[data-testid=header-time]').getBoundingClientRect().width === 48,
    null,
    WAIT,
  );
  assert(!(await rows(page)).some((r) => r.selected), 'nothing selected after Escape');
  await ctx.screenshot(page, 'after-escape.png');

  // A click on the selected row clears the selection as well.
  await page.locator(`[data-key="${third.key}"] [data-testid=players]`).click();
  await page.locator(`[data-key="${third.key}"] [data-testid=players]`).click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid=left-column]').getBoundingClientRect().width === 1280,
    null,
    WAIT,
  );
});

test('the highlight follows the selected server, not its row', async (ctx) => {
  const { page } = await openList(ctx);
  const [first] = await rows(page);
  await page.locator(`[data-key="${first.key}"] [data-testid=name]`).click();
  await page.waitForFunction(
    (key) => document.querySelector(`[data-key="${key}"]`).classList.contains('selected'),
    first.key,
    WAIT,
  );
  const players = page.locator('[data-testid=list-header] [data-column=players]');
  await players.click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid=list-header] [data-column=players] svg').dataset.direction === 'asc',
    null,
    WAIT,
  );
  const ascending = await rows(page);
  assert(!ascending.some((r) => r.key === first.key), 'the selected server left the view');
  assert(!ascending.some((r) => r.selected), 'no other row is highlighted');
  await players.click();
  await page.waitForFunction(
    (key) => document.querySelector('.slot[style*="top: 0px"] [data-testid=server-row]').dataset.key === key,
    first.key,
    WAIT,
  );
  const back = await rows(page);
  assertEqual(
    back.filter((r) => r.selected).map((r) => r.key),
    [first.key],
    'highlighted again at its row',
  );
});

/** The focused element: `KEY CONTROL` in a row (Favourite, Refresh or row), `area`, or its test id. */
function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (el?.dataset.testid === 'row-area') return 'area';
    const row = el?.closest('[data-testid=server-row]');
    if (!row) return el?.dataset.testid ?? el?.tagName ?? null;
    return `${row.dataset.key} ${el === row ? 'row' : el.getAttribute('aria-label')}`;
  });
}

const storedFavourites = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('favorites') ?? '[]'));

async function waitForScroll(page, top) {
  await page.waitForFunction(
    (t) =>
      document.querySelector('[data-testid=row-area]').scrollTop === t &&
      document.querySelector(`.slot[style*="top: ${Math.max(0, t - 32)}px"]`) !== null,
    top,
    WAIT,
  );
}

test('a focused control never passes to another server: it leaves with its server and comes back with it', async (ctx) => {
  const { page } = await openList(ctx);
  const area = page.getByTestId('row-area');
  const before = await rows(page);
  // Each: the control focused in row INDEX at the top of the list, and the
  // key that takes that row out of view (and its element to another server).
  const cases = [
    { control: 'Favourite', index: 10, leave: 'wheel' },
    { control: 'Refresh', index: 5, leave: 'PageDown' },
    { control: 'row', index: 2, leave: 'End' },
  ];
  for (const { control, index, leave } of cases) {
    const { key } = before[index];
    const row = rowAt(page, index);
    if (control === 'row') await row.getByTestId('players').click();
    else await row.getByLabel(control).focus();
    assertEqual(await focused(page), `${key} ${control}`, `${control}: focused at the start`);
    if (leave === 'wheel') {
      await area.hover();
      await page.mouse.wheel(0, 30 * 32);
      await waitForScroll(page, 30 * 32);
    } else {
      await page.keyboard.press(leave);
      await page.waitForFunction(
        () => document.querySelector('[data-testid=row-area]').scrollTop > 10 * 32,
        null,
        WAIT,
      );
    }
    await page.evaluate(() => new Promise(requestAnimationFrame));
    if (control === 'Favourite') {
      // Space on the area scrolls it, as in any scrolled box; no star changes.
      await page.keyboard.press('Space');
      assertEqual(await storedFavourites(page), [], 'Space with the server out of view changes no favourite');
    }
    assertEqual(await focused(page), 'area', `${control}: the row area holds the focus once ${key} left the view`);
    await page.keyboard.press('Home');
    await waitForScroll(page, 0);
    // The focus comes back in the same update that draws the row again.
    assertEqual(await focused(page), `${key} ${control}`, `${control}: back on ${key} once it is in view again`);
    if (control === 'Favourite') {
      await page.keyboard.press('Space');
      assertEqual(await storedFavourites(page), [key], 'Space favourites the focused server and no other');
    }
  }

  // Focus moved out of the list stays where it went.
  await rowAt(page, 3).getByLabel('Favourite').focus();
  await page.getByTestId('search').focus();
  await area.evaluate((el) => (el.scrollTop = 40 * 32));
  await waitForScroll(page, 40 * 32);
  await area.evaluate((el) => (el.scrollTop = 0));
  await waitForScroll(page, 0);
  await page.evaluate(() => new Promise(requestAnimationFrame));
  assertEqual(await focused(page), 'search', 'the search field keeps the focus');
});

test('Tab and Shift+Tab visit the rows in view in list order after a scroll', async (ctx) => {
  const { page } = await openList(ctx);
  const area = page.getByTestId('row-area');
  await area.evaluate((el) => (el.scrollTop = 7 * 32));
  await waitForScroll(page, 7 * 32);
  const height = (await area.boundingBox()).height;
  const inView = (await rows(page)).filter((r) => r.top + 32 > 7 * 32 && r.top < 7 * 32 + height);
  assertEqual([inView[0].top, inView.length], [7 * 32, 21], 'rows 7 to 27 in view');
  // Named by row index where the row is drawn now, so that a wrong order reads as one.
  const drawn = new Map((await rows(page)).map((r) => [r.key, r.top / 32]));
  const named = (stops) => stops.map((s) => s.replace(/^\S+/, (key) => `row ${drawn.get(key) ?? key}`));
  const stops = named(inView.flatMap((r) => [`${r.key} Favourite`, `${r.key} Refresh`]));

  // Tab from the search field into the list, then through it and out.
  await page.getByTestId('search').focus();
  const forward = [];
  for (let i = 0; i < 2 * stops.length + 2; i++) {
    await page.keyboard.press('Tab');
    const at = await focused(page);
    if (!/ (Favourite|Refresh)$/.test(at)) break;
    forward.push(at);
  }
  assertEqual(named(forward), stops, 'Tab from the search field');

  // Shift+Tab from the last stop back up to the first and out.
  await page
    .locator(`[data-key="${inView.at(-1).key}"]`)
    .getByLabel('Refresh')
    .focus();
  const backward = [await focused(page)];
  for (let i = 0; i < 2 * stops.length + 2; i++) {
    await page.keyboard.press('Shift+Tab');
    const at = await focused(page);
    if (!/ (Favourite|Refresh)$/.test(at)) break;
    backward.push(at);
  }
  assertEqual(named(backward), [...stops].reverse(), 'Shift+Tab from the last row in view');
});
