// Window-wide interface state, kept in local storage as "korvane-ui". The pre-paint theme
// script in index.html reads the same key, so its {state, version} shape is fixed.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { ConversionOptions } from '../bridge/types';
import { positiveOr0 } from '../lib/numbers';
import { applyWindowPlan, currentInnerSize, planEnter, planLeave, validRestoreSize } from './compactWindow';
import { isPlainObject, pageStorage } from './persist';
import { isViewId, type ViewId } from './viewIds';

export type Theme = 'system' | 'light' | 'dark';
export type StartupMode = 'defaults' | 'resume';

export interface Notice {
  tone: 'error' | 'info';
  message: string;
}

export interface LastSession {
  view: ViewId;
  options: ConversionOptions | null;
  outputDir: string | null;
  batchOutputDir: string | null;
}

export interface UIState {
  theme: Theme;
  sidebarOpen: boolean;
  showSettings: boolean;
  currentView: ViewId;
  notice: Notice | null;
  sessionBytesSaved: number;
  sessionFilesConverted: number;
  startupMode: StartupMode;
  lastSession: unknown;
  compactMode: boolean;
  compactRestoreSize: { width: number; height: number } | null;
  compactRestoreMaximized: boolean;
  windowResizeFailed: boolean;

  setTheme(theme: Theme): void;
  toggleSidebar(): void;
  setShowSettings(flag: boolean): void;
  setCurrentView(id: ViewId): void;
  setNotice(notice: Notice | null): void;
  setStartupMode(mode: StartupMode): void;
  rememberSession(session: LastSession): void;
  addSessionStats(bytes: number, files: number): void;
  setCompactMode(on: boolean): Promise<void>;
  syncWindowToLayout(): Promise<void>;
}

export const THEMES: readonly Theme[] = ['system', 'light', 'dark'];

export function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

// Exactly one of "dark" and "light" is on the root element after every call.
export function applyThemeClass(theme: Theme) {
  const root = document.documentElement;
  const dark = theme === 'dark' || (theme === 'system' && systemPrefersDark());
  root.classList.remove('light', 'dark');
  root.classList.add(dark ? 'dark' : 'light');
}

type Saved = Pick<
  UIState,
  'theme' | 'startupMode' | 'lastSession' | 'compactMode' | 'compactRestoreSize' | 'compactRestoreMaximized'
>;

export function mergeSavedUI(saved: unknown, current: UIState): UIState {
  const s = isPlainObject(saved) ? saved : {};
  return {
    ...current,
    theme: THEMES.includes(s.theme as Theme) ? (s.theme as Theme) : current.theme,
    startupMode: s.startupMode === 'resume' ? 'resume' : 'defaults',
    lastSession: isPlainObject(s.lastSession) ? s.lastSession : current.lastSession,
    compactMode: s.compactMode === true,
    compactRestoreSize: validRestoreSize(s.compactRestoreSize),
    compactRestoreMaximized: s.compactRestoreMaximized === true,
  };
}

export const useUIStore = create<UIState>()(
  persist(
    (set, get) => ({
      theme: 'system',
      sidebarOpen: true,
      showSettings: false,
      currentView: 'convert',
      notice: null,
      sessionBytesSaved: 0,
      sessionFilesConverted: 0,
      startupMode: 'defaults',
      lastSession: null,
      compactMode: false,
      compactRestoreSize: null,
      compactRestoreMaximized: false,
      windowResizeFailed: false,

      setTheme: (theme) => {
        applyThemeClass(theme);
        set({ theme });
      },
      toggleSidebar: () => set((s) => ({ sidebarOpen: !s.sidebarOpen })),
      setShowSettings: (showSettings) => set({ showSettings }),
      setCurrentView: (currentView) => {
        if (isViewId(currentView)) set({ currentView });
      },
      setNotice: (notice) => set({ notice }),
      setStartupMode: (startupMode) => set({ startupMode }),
      rememberSession: (lastSession) => set({ lastSession }),
      addSessionStats: (bytes, files) =>
        set((s) => ({
          sessionBytesSaved: s.sessionBytesSaved + positiveOr0(bytes),
          sessionFilesConverted: s.sessionFilesConverted + positiveOr0(files),
        })),

      setCompactMode: async (on) => {
        const state = get();
        if (state.compactMode === on) return;
        const plan = on ? planEnter(state, currentInnerSize()) : planLeave(state);
        set({
          compactMode: on,
          compactRestoreSize: plan.restoreSize,
          compactRestoreMaximized: plan.restoreMaximized,
          ...(on ? { currentView: 'convert' as const } : {}),
        });
        const result = await applyWindowPlan(plan.window);
        // Only the last toggle records its outcome.
        if (get().compactMode !== on) return;
        if (on && result.wasMaximized) set({ compactRestoreSize: null, compactRestoreMaximized: true });
        set({ windowResizeFailed: !result.ok });
      },

      syncWindowToLayout: async () => {
        const state = get();
        if (!state.compactMode) return;
        const result = await applyWindowPlan(planEnter(state, null).window);
        if (get().compactMode) set({ windowResizeFailed: !result.ok });
      },
    }),
    {
      name: 'korvane-ui',
      version: 0,
      storage: pageStorage<Saved>(),
      partialize: (s): Saved => ({
        theme: s.theme,
        startupMode: s.startupMode,
        lastSession: s.lastSession,
        compactMode: s.compactMode,
        compactRestoreSize: s.compactRestoreSize,
        compactRestoreMaximized: s.compactRestoreMaximized,
      }),
      merge: (saved, current) => mergeSavedUI(saved, current as UIState),
    },
  ),
);
