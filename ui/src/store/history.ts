// Conversion history, newest first, kept in local storage as "korvane-history".
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { fileNameOf } from '../bridge/format';
import type { BatchSummary, ConversionResult } from '../bridge/types';
import { finiteOr0, isFiniteNumber, positiveOr0 } from '../lib/numbers';
import { baseName, commonFolder, parentFolder } from '../rules/paths';
import { isPlainObject, pageStorage } from './persist';

export type HistoryTool = 'batch' | 'macro' | 'webassets' | 'social' | 'multisize';

export interface BatchInfo {
  totalFiles: number;
  successCount: number;
  errorCount: number;
  inputFolder: string;
  outputFolder: string;
}

export interface HistoryEntry {
  id: string;
  timestamp: number;
  inputPath: string;
  inputName: string;
  outputPath: string;
  outputFormat: string;
  originalSize: number;
  newSize: number;
  reductionPercent: number;
  width: number;
  height: number;
  durationMs: number;
  type: 'single' | 'batch';
  tool?: HistoryTool;
  batchInfo?: BatchInfo;
}

export const HISTORY_LIMIT = 1000;

export interface HistoryState {
  entries: HistoryEntry[];
  addEntry(entry: HistoryEntry): void;
  removeEntry(id: string): void;
  clearHistory(): void;
}

export const useHistoryStore = create<HistoryState>()(
  persist(
    (set) => ({
      entries: [],
      addEntry: (entry) => set((s) => ({ entries: [entry, ...s.entries].slice(0, HISTORY_LIMIT) })),
      removeEntry: (id) => set((s) => ({ entries: s.entries.filter((e) => e.id !== id) })),
      clearHistory: () => set({ entries: [] }),
    }),
    {
      name: 'korvane-history',
      version: 0,
      storage: pageStorage<{ entries: HistoryEntry[] }>(),
      partialize: (s) => ({ entries: s.entries }),
      merge: (saved, current) => {
        const entries = isPlainObject(saved) && Array.isArray(saved.entries) ? saved.entries : [];
        return {
          ...current,
          entries: entries.filter((e): e is HistoryEntry => isPlainObject(e) && typeof e.id === 'string').slice(0, HISTORY_LIMIT),
        };
      },
    },
  ),
);

export function newEntryId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

const reduction = (before: number, after: number) => (before > 0 ? ((before - after) / before) * 100 : 0);

// An entry for one picture converted to one file.
export function singleHistoryEntry(
  path: string,
  format: string,
  result: ConversionResult,
  inputName: string = fileNameOf(path),
): HistoryEntry {
  const before = finiteOr0(result.originalSize);
  const after = finiteOr0(result.newSize);
  return {
    id: newEntryId(),
    timestamp: Date.now(),
    inputPath: path,
    inputName,
    outputPath: result.outputPath,
    outputFormat: format,
    originalSize: before,
    newSize: after,
    reductionPercent: isFiniteNumber(result.reductionPercent) ? result.reductionPercent : reduction(before, after),
    width: finiteOr0(result.width),
    height: finiteOr0(result.height),
    durationMs: finiteOr0(result.durationMs),
    type: 'single',
  };
}

// An entry for a run of several files: sizes summed, no picture size, counts in batchInfo.
function runEntry(run: {
  id: string;
  timestamp: number;
  inputPath: string;
  inputName: string;
  outputPath: string;
  format: string;
  before: number;
  after: number;
  durationMs: number;
  tool: HistoryTool;
  successes: number;
  failures: number;
  inputFolder: string;
}): HistoryEntry {
  return {
    id: run.id,
    timestamp: run.timestamp,
    inputPath: run.inputPath,
    inputName: run.inputName,
    outputPath: run.outputPath,
    outputFormat: run.format,
    originalSize: run.before,
    newSize: run.after,
    reductionPercent: reduction(run.before, run.after),
    width: 0,
    height: 0,
    durationMs: run.durationMs,
    type: 'batch',
    tool: run.tool,
    batchInfo: {
      totalFiles: run.successes + run.failures,
      successCount: run.successes,
      errorCount: run.failures,
      inputFolder: run.inputFolder,
      outputFolder: run.outputPath,
    },
  };
}

export interface BatchHistoryInput {
  id: string;
  timestamp: number;
  paths: readonly string[];
  outputDir: string | null;
  format: string;
  summary: Partial<BatchSummary>;
  durationMs: number;
  label?: string;
  tool?: HistoryTool;
}

export function batchHistoryEntry(input: BatchHistoryInput): HistoryEntry | null {
  const successes = Array.isArray(input.summary.successful) ? input.summary.successful : [];
  const failures = Array.isArray(input.summary.failed) ? input.summary.failed : [];
  if (successes.length === 0 && failures.length === 0) return null;
  const inputFolder = commonFolder(input.paths);
  const namePart = inputFolder === null ? 'Several folders' : baseName(inputFolder) || inputFolder;
  const n = successes.length + failures.length;
  const counted = `${namePart} (${n} file${n === 1 ? '' : 's'})`;
  const outputs = successes.map((r) => r.outputPath).filter((p): p is string => typeof p === 'string' && p !== '');
  const outputPath = input.outputDir || commonFolder(outputs) || outputs[0] || inputFolder || '';
  const before = successes.reduce((sum, r) => sum + finiteOr0(r.originalSize), 0);
  const after = successes.reduce((sum, r) => sum + finiteOr0(r.newSize), 0);
  return runEntry({
    id: input.id,
    timestamp: input.timestamp,
    inputPath: inputFolder ?? input.paths[0] ?? '',
    inputName: input.label ? `${input.label}: ${counted}` : counted,
    outputPath,
    format: input.format,
    before,
    after,
    durationMs: input.durationMs,
    tool: input.tool ?? 'batch',
    successes: successes.length,
    failures: failures.length,
    inputFolder: inputFolder ?? '',
  });
}

export interface ToolHistoryInput {
  id: string;
  timestamp: number;
  tool: HistoryTool;
  what: string;
  sourcePath: string;
  outputDir: string;
  format: string;
  successCount: number;
  errorCount: number;
  sourceSize: number;
  outputSize: number;
  durationMs: number;
}

export function toolHistoryEntry(input: ToolHistoryInput): HistoryEntry | null {
  const successes = positiveOr0(input.successCount);
  const errors = positiveOr0(input.errorCount);
  if (successes <= 0 && errors <= 0) return null;
  const before = positiveOr0(input.sourceSize);
  const after = positiveOr0(input.outputSize);
  return runEntry({
    id: input.id,
    timestamp: input.timestamp,
    inputPath: input.sourcePath,
    inputName: `${baseName(input.sourcePath)} → ${input.what}`,
    outputPath: input.outputDir,
    format: input.format,
    before,
    after,
    durationMs: positiveOr0(input.durationMs),
    tool: input.tool,
    successes,
    failures: errors,
    inputFolder: parentFolder(input.sourcePath) ?? '',
  });
}
