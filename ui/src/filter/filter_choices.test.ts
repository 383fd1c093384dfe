import { get, writable } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { defaultFilter, type ServerFilter } from '../stores/server_filter';
import { createFilterChoices } from './filter_choices';
import { clickRow, stateOf, type CheckState } from './tri_state';

function bar() {
  const filter = writable<ServerFilter>({ ...defaultFilter(), phrase: 'wolf' });
  const setFilter = vi.fn((next: ServerFilter) => filter.set(next));
  const choices = createFilterChoices({ filter, setFilter });
  return { filter, setFilter, choices };
}

describe('filter choices', () => {
  it('writes the four lists and the range once at creation, keeping the other fields', () => {
    const { filter, setFilter } = bar();
    expect(setFilter).toHaveBeenCalledTimes(5);
    expect(get(filter)).toEqual({ ...defaultFilter(), phrase: 'wolf' });
  });

  it('writes the player range lower value first, and each control only its own field', () => {
    const { filter, choices, setFilter } = bar();
    setFilter.mockClear();
    choices.playerRange.set([90, 20]);
    choices.setType('vanilla');
    choices.setPhrase('');
    expect(setFilter).toHaveBeenCalledTimes(3);
    expect(get(filter)).toEqual({ ...defaultFilter(), playerMin: 20, playerMax: 90, type: 'vanilla' });
  });
});

describe('TriStateCheckbox clicks', () => {
  it('cycles a mod through include, exclude and none, calling setFilter twice per click', () => {
    const { filter, choices, setFilter } = bar();
    setFilter.mockClear();
    const steps: Array<[CheckState, number[], number[]]> = [];
    let state: CheckState = 'none';
    for (let i = 0; i < 3; i++) {
      state = clickRow(42, state, false, choices.includeMods, choices.excludeMods);
      steps.push([state, get(filter).includeMods, get(filter).excludeMods]);
    }
    expect(steps).toEqual([
      ['include', [42], []],
      ['exclude', [], [42]],
      ['none', [], []],
    ]);
    expect(setFilter).toHaveBeenCalledTimes(6);
  });

  it('cycles a region through include and none, calling setFilter once per click', () => {
    const { filter, choices, setFilter } = bar();
    setFilter.mockClear();
    const unread = writable<string[]>([]);
    let state = clickRow('EU', 'none', true, choices.includeRegions, unread);
    expect([state, get(filter).includeRegions]).toEqual(['include', ['EU']]);
    state = clickRow('EU', state, true, choices.includeRegions, unread);
    expect([state, get(filter).includeRegions, get(unread)]).toEqual(['none', [], []]);
    expect(setFilter).toHaveBeenCalledTimes(2);
  });

  it('removes every occurrence and keeps the other ids in order', () => {
    const includes = writable([1, 2, 1, 3]);
    const excludes = writable([2, 4]);
    expect(clickRow(2, 'exclude', false, includes, excludes)).toBe('none');
    expect([get(includes), get(excludes)]).toEqual([[1, 1, 3], [4]]);
    expect(clickRow(4, 'none', false, includes, excludes)).toBe('include');
    expect([get(includes), get(excludes)]).toEqual([[1, 1, 3, 4], []]);
  });

  it.each([
    [[7], [], 'include'],
    [[], [7], 'exclude'],
    [[7], [7], 'include'],
    [[], [], 'none'],
  ])('a row built with includes %j and excludes %j shows %s', (includes, excludes, state) => {
    expect(stateOf(7, includes, excludes)).toBe(state);
  });
});
