// The offered update: checks on request or quietly, the install with its download progress,
// and "Not now". Not persisted; every launch starts empty.
import { create } from 'zustand';
import { converterApi, integrationApi } from '../bridge/commands';
import { asDownloadProgress, EVENT, subscribe } from '../bridge/events';
import type { UpdateCheck } from '../bridge/types';
import { failureText, type Unlisten } from '../bridge/transport';
import {
  checkFailureSentence,
  INITIAL_UPDATE,
  installFailureSentence,
  updateReducer,
  type UpdateAction,
  type UpdateState,
} from '../update/rules';

export interface UpdateStoreState {
  update: UpdateState;
  checking: boolean;
  lastCheck: UpdateCheck | null;
  checkError: string | null;
  dispatch(action: UpdateAction): void;
  check(quiet?: boolean): Promise<void>;
  install(): Promise<void>;
  dismiss(): void;
}

export const useUpdateStore = create<UpdateStoreState>()((set, get) => ({
  update: { ...INITIAL_UPDATE },
  checking: false,
  lastCheck: null,
  checkError: null,

  dispatch: (action) => set((s) => ({ update: updateReducer(s.update, action) })),

  check: async (quiet = false) => {
    if (get().checking) return;
    set(quiet ? { checking: true } : { checking: true, checkError: null, lastCheck: null });
    try {
      const reply = await converterApi.checkForUpdatesNow();
      set({ lastCheck: reply ?? null, checkError: null });
      get().dispatch({ type: 'checked', result: reply });
    } catch (failure) {
      if (quiet) console.warn('Automatic update check failed:', failure);
      else set({ checkError: checkFailureSentence(failureText(failure)) });
    } finally {
      set({ checking: false });
    }
  },

  install: async () => {
    const { phase } = get().update;
    if (phase !== 'available' && phase !== 'failed') return;
    get().dispatch({ type: 'start' });
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await subscribe(EVENT.updateDownloadProgress, (payload) => {
        const progress = asDownloadProgress(payload);
        if (progress) get().dispatch({ type: 'progress', downloaded: progress.downloaded, total: progress.total });
      });
    } catch (error) {
      console.warn("Couldn't listen for update progress:", error);
    }
    try {
      await integrationApi.installUpdateNow();
      get().dispatch({ type: 'installed' });
    } catch (failure) {
      console.error('Installing the update failed:', failure);
      get().dispatch({ type: 'fail', message: installFailureSentence(failureText(failure)) });
    } finally {
      unlisten?.();
    }
  },

  dismiss: () => get().dispatch({ type: 'dismiss' }),
}));
