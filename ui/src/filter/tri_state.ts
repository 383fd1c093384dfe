// A check-list row's three states and what a click writes to its lists.
import { get, type Writable } from 'svelte/store';

export type CheckState = 'none' | 'include' | 'exclude';

/** The state a row is built with, from the lists it writes to. */
export function stateOf<T>(id: T, includes: readonly T[], excludes: readonly T[]): CheckState {
  if (includes.includes(id)) return 'include';
  if (excludes.includes(id)) return 'exclude';
  return 'none';
}

/** none → include → exclude → none; without exclude, none → include → none. */
export function nextState(state: CheckState, noExclude: boolean): CheckState {
  if (state === 'none') return 'include';
  if (state === 'include' && !noExclude) return 'exclude';
  return 'none';
}

/**
 * Moves the row to its next state and writes both lists (includes first);
 * each list that is set notifies its subscribers. Returns the new state.
 */
export function clickRow<T>(
  id: T,
  state: CheckState,
  noExclude: boolean,
  includes: Writable<T[]>,
  excludes: Writable<T[]>,
): CheckState {
  const next = nextState(state, noExclude);
  const without = (list: T[]) => list.filter((x) => x !== id);
  const inc = get(includes);
  const exc = get(excludes);
  switch (next) {
    case 'none':
      includes.set(without(inc));
      excludes.set(without(exc));
      break;
    case 'include':
      includes.set([...inc, id]);
      excludes.set(without(exc));
      break;
    case 'exclude':
      includes.set(without(inc));
      excludes.set([...exc, id]);
      break;
  }
  return next;
}
