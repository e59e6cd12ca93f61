// What the root does once when it first renders, and the native events it routes.
import { converterApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import { asPathList, asProgress, asWatchEvent, EVENT, subscribe } from '../bridge/events';
import type { Unlisten } from '../bridge/transport';
import { useBatchStore } from '../store/batch';
import { useConversionStore } from '../store/conversion';
import { restoreSession } from '../store/session';
import { useSettingsStore } from '../store/settings';
import { useUIStore } from '../store/ui';
import { useWatchStore } from '../store/watch';
import { openLaunchFiles } from './launchFiles';

// Step one of start-up: the view and the remembered folders and options. Returns whether
// options were restored (then the settings' defaults do not replace them).
export function applyRestoredSession(): boolean {
  const ui = useUIStore.getState();
  const session = restoreSession(ui.startupMode, ui.lastSession);
  const view = ui.compactMode ? 'convert' : session.view;
  if (ui.currentView !== view) ui.setCurrentView(view);
  if (session.options) useConversionStore.setState({ options: session.options });
  if (session.outputDir) useConversionStore.getState().setOutputDir(session.outputDir);
  if (session.batchOutputDir && !useBatchStore.getState().outputFolder) {
    // Only the folder: the Batch destination stays as it is.
    useBatchStore.setState({ outputFolder: session.batchOutputDir });
  }
  return session.options !== null;
}

export async function loadSettingsAtStart(optionsRestored: boolean) {
  await useSettingsStore.getState().load();
  if (useSettingsStore.getState().settings && !optionsRestored) useConversionStore.getState().resetOptions();
}

export async function fetchLaunchFiles() {
  let paths: string[] = [];
  try {
    const reply = await converterApi.getInitialFiles();
    if (Array.isArray(reply)) paths = reply;
  } catch (first) {
    try {
      const one = await converterApi.getInitialFile();
      if (typeof one === 'string' && one !== '') paths = [one];
    } catch (second) {
      console.error('get_initial_files failed:', first);
      console.error('get_initial_file failed:', second);
      useUIStore
        .getState()
        .setNotice({ tone: 'error', message: `Couldn't check which file to open: ${friendlyError(second)}` });
      return;
    }
  }
  if (paths.length > 0) await openLaunchFiles(paths);
}

export function routeNativeEvents(): () => void {
  const pending: Promise<Unlisten>[] = [
    subscribe(EVENT.conversionProgress, (payload) => {
      const progress = asProgress(payload);
      if (!progress) return;
      useConversionStore.getState().setProgress(progress);
      useBatchStore.getState().handleProgress(progress);
    }),
    subscribe(EVENT.conversionComplete, () => {
      useConversionStore.getState().setIsConverting(false);
      useConversionStore.getState().setProgress(null);
    }),
    subscribe(EVENT.openFiles, (payload) => {
      const paths = asPathList(payload);
      if (!paths) return;
      openLaunchFiles(paths).catch((failure) =>
        useUIStore.getState().setNotice({ tone: 'error', message: `Couldn't open those files: ${friendlyError(failure)}` }),
      );
    }),
    subscribe(EVENT.watchEvent, (payload) => {
      const event = asWatchEvent(payload);
      if (event) useWatchStore.getState().pushEvent(event);
    }),
    subscribe(EVENT.watchRestored, () => void useWatchStore.getState().refresh(true)),
    subscribe(EVENT.watchStopped, () => void useWatchStore.getState().refresh(true)),
  ];
  let released = false;
  const unlistens: Unlisten[] = [];
  for (const p of pending) {
    p.then(
      (unlisten) => (released ? unlisten() : unlistens.push(unlisten)),
      (error) => console.warn('Couldn\'t listen for native events:', error),
    );
  }
  return () => {
    released = true;
    for (const unlisten of unlistens.splice(0)) unlisten();
  };
}
