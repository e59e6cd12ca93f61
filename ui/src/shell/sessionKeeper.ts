// Remembers the session (view, Convert options and folder, Batch folder) 400 ms after the
// last change, and at once when the page goes away.
import { parentFolder, pathKey } from '../rules/paths';
import { useBatchStore } from '../store/batch';
import { useConversionStore } from '../store/conversion';
import { sessionToRemember } from '../store/session';
import { useUIStore } from '../store/ui';

export const SESSION_DELAY_MS = 400;

export function startSessionKeeper(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;

  const remember = () => {
    timer = null;
    const { currentView, rememberSession } = useUIStore.getState();
    const { options, outputDir } = useConversionStore.getState();
    rememberSession(sessionToRemember(currentView, options, outputDir, useBatchStore.getState().outputFolder));
  };
  const schedule = () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(remember, SESSION_DELAY_MS);
  };
  const flush = () => {
    if (!timer) return;
    clearTimeout(timer);
    remember();
  };

  const stops = [
    useUIStore.subscribe((s, p) => {
      if (s.currentView !== p.currentView) schedule();
    }),
    useConversionStore.subscribe((s, p) => {
      if (s.lastResult && s.lastResult !== p.lastResult) {
        // A picture saved elsewhere makes its folder the Convert screen's output folder.
        const folder = parentFolder(s.lastResult.outputPath ?? '');
        if (folder && (!s.outputDir || pathKey(folder) !== pathKey(s.outputDir))) {
          useConversionStore.getState().setOutputDir(folder);
          return;
        }
      }
      if (s.options !== p.options || s.outputDir !== p.outputDir) schedule();
    }),
    useBatchStore.subscribe((s, p) => {
      if (s.outputFolder !== p.outputFolder) schedule();
    }),
  ];
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', flush);
  return () => {
    for (const stop of stops) stop();
    window.removeEventListener('pagehide', flush);
    window.removeEventListener('beforeunload', flush);
    flush();
  };
}
