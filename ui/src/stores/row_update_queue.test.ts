import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RowUpdateQueue } from './row_update_queue';

describe('RowUpdateQueue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('flushes once, 10 ms after the last put, in the order of the puts', () => {
    const flush = vi.fn();
    const queue = new RowUpdateQueue<string>(flush);
    queue.put('a');
    vi.advanceTimersByTime(9);
    queue.put('b');
    vi.advanceTimersByTime(9);
    queue.put('c');
    vi.advanceTimersByTime(9);
    expect(flush).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(flush).toHaveBeenCalledOnce();
    expect(flush).toHaveBeenCalledWith(['a', 'b', 'c']);
  });

  it('starts a new batch after a flush', () => {
    const flush = vi.fn();
    const queue = new RowUpdateQueue<string>(flush);
    queue.put('a');
    vi.advanceTimersByTime(10);
    queue.put('b');
    vi.advanceTimersByTime(10);
    expect(flush.mock.calls).toEqual([[['a']], [['b']]]);
  });

  it('finds the latest pending record', () => {
    const queue = new RowUpdateQueue<{ k: string; v: number }>(() => {});
    queue.put({ k: 'x', v: 1 });
    queue.put({ k: 'y', v: 2 });
    queue.put({ k: 'x', v: 3 });
    expect(queue.latest((r) => r.k === 'x')?.v).toBe(3);
    expect(queue.latest((r) => r.k === 'z')).toBeUndefined();
  });
});
