// The mod pager's arithmetic: pages of 15 mods, counted from 1.
export const MODS_PER_PAGE = 15;

export function pageCount(modCount: number): number {
  return Math.ceil(modCount / MODS_PER_PAGE);
}

/** The items shown on a page. */
export function pageItems<T>(items: readonly T[], page: number): T[] {
  const start = (page - 1) * MODS_PER_PAGE;
  return items.slice(start, Math.min(page * MODS_PER_PAGE, items.length));
}

/** "2 of 3". */
export function pageText(page: number, count: number): string {
  return `${page} of ${count}`;
}
