// Gathers refreshed records that arrive close together into one flush, 10 ms
// after the last put (every put postpones the flush again).
export class RowUpdateQueue<T> {
  private pending: T[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly flush: (records: T[]) => void,
    private readonly delayMs = 10,
  ) {}

  put(record: T): void {
    this.pending.push(record);
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.run(), this.delayMs);
  }

  /** The last record put and not yet flushed that matches, if any. */
  latest(matches: (record: T) => boolean): T | undefined {
    for (let i = this.pending.length - 1; i >= 0; i--) if (matches(this.pending[i])) return this.pending[i];
    return undefined;
  }

  private run(): void {
    this.timer = null;
    const records = this.pending;
    this.pending = [];
    this.flush(records);
  }
}
