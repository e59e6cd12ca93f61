// Files handed to the application at launch or later: one opens in the Convert view,
// several fill the batch. The same list twice within 2 s (start-up and the event) loads once.
import { uniqueByKey } from '../rules/paths';
import { useBatchStore } from '../store/batch';
import { useUIStore } from '../store/ui';
import { sendLoadFile } from './windowEvents';

const REPEAT_MS = 2000;
let lastLaunch: { key: string; time: number } | null = null;

export function forgetLastLaunch() {
  lastLaunch = null;
}

export async function openLaunchFiles(paths: unknown): Promise<void> {
  if (!Array.isArray(paths) || paths.length === 0) return;
  const key = paths.map((p) => String(p)).join('\n');
  const now = Date.now();
  if (lastLaunch && lastLaunch.key === key && now - lastLaunch.time < REPEAT_MS) return;
  lastLaunch = { key, time: now };

  const kept = uniqueByKey(paths.filter((p): p is string => typeof p === 'string' && p.trim() !== ''));
  if (kept.length === 0) return;
  if (kept.length === 1) {
    useUIStore.getState().setCurrentView('convert');
    sendLoadFile(kept[0]);
    return;
  }
  useUIStore.getState().setCurrentView('batch');
  await useBatchStore.getState().addDropped(kept);
}
