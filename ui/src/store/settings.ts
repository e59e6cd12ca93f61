// The page's mirror of the application settings. Changes are optimistic; a failed save puts
// back only the fields of that change, so an update that succeeded meanwhile keeps its own.
import { create } from 'zustand';
import { settingsApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import type { AppSettings } from '../bridge/types';
import { defaultOptions } from '../rules/options';

export interface SettingsState {
  settings: AppSettings | null;
  isLoaded: boolean;
  error: string | null;
  load(): Promise<void>;
  update(partial: Partial<AppSettings>): Promise<boolean>;
  reset(): Promise<boolean>;
  clearError(): void;
}

const RESET_HINT = '"Reset to defaults"';

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  settings: null,
  isLoaded: false,
  error: null,

  load: async () => {
    try {
      const settings = await settingsApi.get();
      set({ settings, isLoaded: true, error: null });
    } catch (failure) {
      console.error('Failed to load settings:', failure);
      set({
        isLoaded: true,
        error: `Couldn't load your settings: ${friendlyError(failure)} Changes can't be saved until this is fixed — ${RESET_HINT} on the Output tab usually does it.`,
      });
    }
  },

  update: async (partial) => {
    const before = get().settings;
    if (!before) {
      if (get().isLoaded) {
        set((s) => ({
          error:
            s.error ??
            `Your settings couldn't be loaded, so this change wasn't saved. ${RESET_HINT} on the Output tab usually fixes it.`,
        }));
      }
      return false;
    }
    const next = { ...before, ...partial } as AppSettings;
    set({ settings: next, error: null });
    try {
      await settingsApi.save(next);
      return true;
    } catch (failure) {
      console.error('Failed to save settings:', failure);
      set((s) => {
        const now = { ...(s.settings ?? before) } as AppSettings;
        for (const key of Object.keys(partial)) now[key] = before[key];
        return { settings: now, error: `Couldn't save your settings: ${friendlyError(failure)}` };
      });
      try {
        const read = await settingsApi.get();
        set((s) => ({ settings: { ...(s.settings ?? {}), ...read } as AppSettings }));
      } catch {
        // The rollback above already stands.
      }
      return false;
    }
  },

  reset: async () => {
    const current = { ...(get().settings ?? {}) } as Record<string, unknown>;
    delete current.defaultOutputDir;
    delete current.windowPosition;
    delete current.windowSize;
    const next = {
      ...current,
      defaultOptions: defaultOptions(),
      customPresets: Array.isArray(current.customPresets) ? current.customPresets : [],
      theme: 'system',
      rememberWindowPosition: true,
      showNotifications: true,
      playSoundOnComplete: false,
      openFolderAfterConversion: false,
      checkForUpdates: true,
      recentDirectories: [],
    } as AppSettings;
    try {
      await settingsApi.save(next);
      set({ settings: next, error: null });
      return true;
    } catch (failure) {
      console.error('Failed to reset settings:', failure);
      set({ error: `Couldn't reset your settings: ${friendlyError(failure)}` });
      return false;
    }
  },

  clearError: () => set({ error: null }),
}));
