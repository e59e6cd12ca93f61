// One preview at a time of the Convert view's picture with its current options. Every
// request, cancel, invalidation and clear takes a new number; a reply to an older number is
// dropped.
import { create } from 'zustand';
import { converterApi } from '../bridge/commands';
import { friendlyError, isCancelledError } from '../bridge/errors';
import type { ConversionOptions, PreviewResult } from '../bridge/types';
import { normalizeOptions, optionsKey } from '../rules/options';

export const PREVIEW_MAX_DIM = 4096;

export type PreviewStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface PreviewState {
  key: string | null;
  status: PreviewStatus;
  preview: PreviewResult | null;
  error: string | null;
  readyCount: number;
  request(path: string, options: ConversionOptions): void;
  cancel(): void;
  invalidate(key: string | null): void;
  clear(): void;
}

// Two option sets that convert alike give the same key.
export function previewKey(path: string, options: ConversionOptions): string {
  return `${path}\n${optionsKey(options)}`;
}

const IDLE = { key: null, status: 'idle' as const, preview: null, error: null };

let requestNumber = 0;

export const usePreviewStore = create<PreviewState>()((set, get) => {
  function stopLoading() {
    const wasLoading = get().status === 'loading';
    requestNumber++;
    set(IDLE);
    if (wasLoading) converterApi.cancelPreview().catch(() => {});
  }

  return {
    ...IDLE,
    readyCount: 0,

    request: (path, options) => {
      const number = ++requestNumber;
      const key = previewKey(path, options);
      set({ key, status: 'loading', preview: null, error: null });
      converterApi.previewConversion(path, normalizeOptions(options), PREVIEW_MAX_DIM).then(
        (reply) => {
          if (number !== requestNumber) return;
          if (!reply || typeof reply.dataUrl !== 'string' || reply.dataUrl === '') {
            set({ status: 'error', preview: null, error: 'The preview came back empty.' });
            return;
          }
          set((s) => ({ status: 'ready', preview: reply, error: null, readyCount: s.readyCount + 1 }));
        },
        (failure) => {
          if (number !== requestNumber) return;
          if (isCancelledError(failure)) {
            set(IDLE);
            return;
          }
          console.error('Preview failed:', failure);
          set({ status: 'error', preview: null, error: friendlyError(failure) });
        },
      );
    },

    cancel: () => {
      if (get().status === 'loading') stopLoading();
    },

    invalidate: (key) => {
      const held = get().key;
      if (held === null || held === key) return;
      stopLoading();
    },

    clear: stopLoading,
  };
});
