// Event names from the native side, and checks that turn a payload into what the page
// expects or into nothing (a misshapen payload is ignored, never trusted).
import { isFiniteNumber } from '../lib/numbers';
import { listen, type Unlisten } from './transport';
import type { ConversionProgress, DownloadProgress, WatchEvent } from './types';

export const EVENT = {
  conversionProgress: 'conversion-progress',
  conversionComplete: 'conversion-complete',
  openFiles: 'open-files',
  watchEvent: 'watch-event',
  watchRestored: 'watch-restored',
  watchStopped: 'watch-stopped',
  updateDownloadProgress: 'update-download-progress',
  dragEnter: 'drag-enter',
  dragLeave: 'drag-leave',
  dragDrop: 'drag-drop',
} as const;

export type EventName = (typeof EVENT)[keyof typeof EVENT];

export function subscribe(event: EventName, handler: (payload: unknown) => void): Promise<Unlisten> {
  return listen(event, handler);
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export function asProgress(payload: unknown): ConversionProgress | null {
  if (!isObject(payload)) return null;
  const { currentFile, currentIndex, totalFiles, percent, status, bytesSaved } = payload;
  if (typeof currentFile !== 'string' || typeof status !== 'string') return null;
  if (!isFiniteNumber(currentIndex) || !isFiniteNumber(totalFiles) || !isFiniteNumber(percent)) return null;
  return {
    currentFile,
    currentIndex,
    totalFiles,
    percent,
    status,
    bytesSaved: isFiniteNumber(bytesSaved) ? bytesSaved : 0,
  };
}

// Blank and non-text entries are dropped; anything but a list gives null.
export function asPathList(payload: unknown): string[] | null {
  if (!Array.isArray(payload)) return null;
  return payload.filter((p): p is string => typeof p === 'string' && p.trim() !== '');
}

export function asDropPaths(payload: unknown): string[] | null {
  if (Array.isArray(payload)) return asPathList(payload);
  if (isObject(payload)) return asPathList(payload.paths);
  return null;
}

export function asWatchEvent(payload: unknown): WatchEvent | null {
  if (!isObject(payload) || typeof payload.kind !== 'string') return null;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  switch (payload.kind) {
    case 'success':
      return {
        kind: 'success',
        inputPath: text(payload.inputPath),
        outputPath: text(payload.outputPath),
        bytesSaved: isFiniteNumber(payload.bytesSaved) ? payload.bytesSaved : 0,
      };
    case 'error':
      return { kind: 'error', inputPath: text(payload.inputPath), error: text(payload.error) };
    case 'skipped':
      return { kind: 'skipped', inputPath: text(payload.inputPath), reason: text(payload.reason) };
    default:
      return null;
  }
}

export function asDownloadProgress(payload: unknown): DownloadProgress | null {
  if (!isObject(payload) || !isFiniteNumber(payload.downloaded)) return null;
  return { downloaded: payload.downloaded, total: isFiniteNumber(payload.total) ? payload.total : null };
}
