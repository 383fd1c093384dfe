// The Workshop download in progress during a launch, from the native
// `mod_download` events ([id, percent]). The mark holds an id, not a server,
// so it shows on whichever selected server lists that mod. A finished
// download (exactly 100) joins the subscribed list and clears the mark.
import { writable, type Readable } from 'svelte/store';

export interface DownloadMark {
  id: number;
  percent: number;
}

export interface DownloadState {
  mark: DownloadMark | null;
  /**
   * Counts the events handled. The subscribed list is a plain value, so the
   * rows re-read it when this changes; a finished download that never had a
   * mark still shows its tick.
   */
  revision: number;
}

export interface DownloadProgress extends Readable<DownloadState> {
  /** Handles one event payload; anything but [number, number] is ignored. */
  handle(payload: unknown): void;
}

export function createDownloadProgress(subscribed: { addSubscribed(id: number): boolean }): DownloadProgress {
  const state = writable<DownloadState>({ mark: null, revision: 0 });
  let revision = 0;
  return {
    subscribe: state.subscribe,
    handle(payload) {
      if (!Array.isArray(payload) || payload.length !== 2) return;
      const [id, percent] = payload;
      if (typeof id !== 'number' || typeof percent !== 'number') return;
      revision += 1;
      if (percent === 100) {
        subscribed.addSubscribed(id);
        state.set({ mark: null, revision });
      } else {
        state.set({ mark: { id, percent }, revision });
      }
    },
  };
}
