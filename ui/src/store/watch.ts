// The watch folder's status and its log as the page shows them.
import { create } from 'zustand';
import { converterApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import type { WatchConfig, WatchEvent, WatchStatus } from '../bridge/types';
import { notifyCompletion } from '../notify/notify';
import { watchNotifier } from '../notify/watchNotifier';
import { samePath } from '../rules/paths';

export interface WatchLogLine {
  id: number;
  time: number;
  event: WatchEvent;
}

export const WATCH_LOG_LIMIT = 200;

export interface WatchStoreState {
  status: WatchStatus | null;
  events: WatchLogLine[];
  error: string | null;
  isStarting: boolean;
  setError(error: string | null): void;
  pushEvent(event: WatchEvent): void;
  clearEvents(): void;
  refresh(quiet?: boolean): Promise<void>;
  start(config: WatchConfig): Promise<boolean>;
  stop(): Promise<void>;
}

let nextLineId = 1;

export const useWatchStore = create<WatchStoreState>()((set, get) => ({
  status: null,
  events: [],
  error: null,
  isStarting: false,

  setError: (error) => set({ error }),

  pushEvent: (event) => {
    const line: WatchLogLine = { id: nextLineId++, time: Date.now(), event };
    set((s) => ({ events: [line, ...s.events].slice(0, WATCH_LOG_LIMIT) }));
    const status = get().status;
    // A problem with the watched folder itself cannot wait for the batched notification.
    if (event.kind === 'error' && event.inputPath && status && samePath(event.inputPath, status.watchDir)) {
      void notifyCompletion({ title: 'Watch folder needs attention', body: event.error });
      void get().refresh(true);
      return;
    }
    watchNotifier.add(event);
  },

  clearEvents: () => set({ events: [] }),

  refresh: async (quiet = false) => {
    try {
      const status = await converterApi.getWatchStatus();
      set({ status: status ?? null });
    } catch (failure) {
      if (quiet) console.warn('get_watch_status failed:', failure);
      else set({ error: `Couldn't check the watch folder: ${friendlyError(failure)}` });
    }
  },

  start: async (config) => {
    set({ error: null, isStarting: true });
    try {
      const status = await converterApi.startWatchFolder(config);
      set({ status, isStarting: false });
      return true;
    } catch (failure) {
      set({ error: friendlyError(failure), isStarting: false });
      return false;
    }
  },

  stop: async () => {
    try {
      await converterApi.stopWatchFolder();
      watchNotifier.flush();
      set({ status: null, error: null });
    } catch (failure) {
      set({ error: `Couldn't stop watching: ${friendlyError(failure)}` });
    }
  },
}));
