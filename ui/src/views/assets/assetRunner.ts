// Converts catalogue rows one after another: progress, cancellation at the next row,
// results, the notification, session totals and a history entry.
import { useState } from 'preact/hooks';
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { converterApi } from '../../bridge/commands';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import type { ConversionOptions, OnConflict } from '../../bridge/types';
import { positiveOr0 } from '../../lib/numbers';
import { notifyCompletion, type Notification } from '../../notify/notify';
import { joinPath } from '../../rules/paths';
import { useConversionStore } from '../../store/conversion';
import { newEntryId, toolHistoryEntry, useHistoryStore, type HistoryTool } from '../../store/history';
import { cancelRunningConversion, conversionInFlight, countConversion } from '../../store/inFlight';
import { useUIStore } from '../../store/ui';
import { assetFileName, type AssetSpec } from './catalogue';
import { savedAsName, type ProducedAsset } from './siteFiles';

export interface AssetRunStatus {
  isGenerating: boolean;
  isCancelling: boolean;
  cancelled: boolean;
  current: number;
  total: number;
  currentFile: string;
  completed: string[];
  errors: { name: string; message: string }[];
  renamed: { name: string; savedAs: string }[];
  warnings: { name: string; message: string }[];
}

export const initialAssetRunStatus = (): AssetRunStatus => ({
  isGenerating: false,
  isCancelling: false,
  cancelled: false,
  current: 0,
  total: 0,
  currentFile: '',
  completed: [],
  errors: [],
  renamed: [],
  warnings: [],
});

export const BUSY_ELSEWHERE = 'Another conversion is running in a different screen. Generate the assets when it has finished.';

// The conflict policies a generator screen offers.
export const ASSET_POLICIES: readonly OnConflict[] = ['overwrite', 'rename'];

export interface AssetRunSettings {
  onConflict: OnConflict;
  tool: HistoryTool;
  noun: string;
}

export interface AssetRunOutcome {
  stopped: boolean;
  produced: ProducedAsset[];
}

export interface AssetRunner {
  status: UseBoundStore<StoreApi<AssetRunStatus>>;
  run(
    rows: readonly AssetSpec[],
    source: string,
    folder: string,
    optionsOf: (row: AssetSpec) => ConversionOptions,
    settings: AssetRunSettings,
  ): Promise<AssetRunOutcome | null>;
  cancel(): Promise<void>;
  reset(): void;
}

// The end of a run that was not stopped. Only a run without failures is announced as done.
export function assetRunNotification(requested: number, produced: number, failed: number): Notification {
  if (failed === 0) return { title: 'Assets generated', body: `${requested} files requested.` };
  if (produced === 0) return { title: "Assets couldn't be generated", body: `${failed} files failed. Open Korvane to see why.` };
  return { title: 'Assets generated', body: `${produced} of ${requested} files generated, ${failed} failed.` };
}

// The most frequent format; between equals the one that got there first; "png" for none.
export function mostFrequentFormat(formats: readonly string[]): string {
  const counts = new Map<string, number>();
  let best = 'png';
  let bestCount = 0;
  for (const format of formats) {
    const count = (counts.get(format) ?? 0) + 1;
    counts.set(format, count);
    if (count > bestCount) {
      best = format;
      bestCount = count;
    }
  }
  return best;
}

export function createAssetRunner(): AssetRunner {
  const status = create<AssetRunStatus>()(initialAssetRunStatus);
  let running = false;
  let stop = false;

  async function run(
    rows: readonly AssetSpec[],
    source: string,
    folder: string,
    optionsOf: (row: AssetSpec) => ConversionOptions,
    settings: AssetRunSettings,
  ): Promise<AssetRunOutcome | null> {
    if (running || rows.length === 0) return null;
    if (conversionInFlight()) {
      status.setState({ ...initialAssetRunStatus(), errors: [{ name: '', message: BUSY_ELSEWHERE }] });
      return null;
    }
    running = true;
    stop = false;
    const total = rows.length;
    status.setState({ ...initialAssetRunStatus(), isGenerating: true, total });
    useConversionStore.getState().setProgress(null);
    const startedAt = Date.now();
    const produced: ProducedAsset[] = [];
    const formats: string[] = [];
    let failures = 0;
    let sourceSize = 0;
    let outputSize = 0;
    let stopped = false;
    try {
      await countConversion(async () => {
        for (const [index, row] of rows.entries()) {
          if (stop) {
            stopped = true;
            return;
          }
          const position = index + 1;
          useConversionStore.getState().setProgress({
            currentFile: row.name,
            currentIndex: position,
            totalFiles: total,
            percent: (position / total) * 100,
            status: 'Processing',
            bytesSaved: 0,
          });
          status.setState({ current: position, currentFile: row.name });
          const target = joinPath(folder, assetFileName(row));
          try {
            const reply = await converterApi.convertImage(
              source,
              target,
              optionsOf(row),
              settings.onConflict === 'rename' ? null : settings.onConflict,
            );
            const written = typeof reply?.outputPath === 'string' && reply.outputPath !== '' ? reply.outputPath : target;
            if (sourceSize === 0 && positiveOr0(reply?.originalSize) > 0) sourceSize = reply.originalSize;
            outputSize += positiveOr0(reply?.newSize);
            const savedAs = savedAsName(target, written);
            produced.push({ name: row.name, file: savedAs ?? assetFileName(row), width: row.width, height: row.height });
            formats.push(row.format);
            const warnings = Array.isArray(reply?.warnings) ? reply.warnings.map(String) : [];
            status.setState((s) => ({
              completed: [...s.completed, row.name],
              renamed: savedAs ? [...s.renamed, { name: row.name, savedAs }] : s.renamed,
              warnings: warnings.length ? [...s.warnings, { name: row.name, message: warnings.join(' ') }] : s.warnings,
            }));
          } catch (failure) {
            if (isCancelledError(failure)) {
              stopped = true;
              return;
            }
            failures += 1;
            status.setState((s) => ({ errors: [...s.errors, { name: row.name, message: friendlyError(failure) }] }));
          }
        }
      });
      if (!stopped) void notifyCompletion(assetRunNotification(total, produced.length, failures));
    } finally {
      running = false;
      status.setState({ isGenerating: false, isCancelling: false, cancelled: stopped, currentFile: '' });
      useConversionStore.getState().setProgress(null);
      if (produced.length > 0) {
        useUIStore.getState().addSessionStats(Math.max(0, sourceSize - outputSize), produced.length);
      }
      const entry = toolHistoryEntry({
        id: newEntryId(),
        timestamp: Date.now(),
        tool: settings.tool,
        what: `${produced.length} ${settings.noun}`,
        sourcePath: source,
        outputDir: folder,
        format: mostFrequentFormat(produced.length > 0 ? formats : rows.map((r) => r.format)),
        successCount: produced.length,
        errorCount: failures,
        sourceSize,
        outputSize,
        durationMs: Date.now() - startedAt,
      });
      if (entry) useHistoryStore.getState().addEntry(entry);
    }
    return { stopped, produced };
  }

  return {
    status,
    run,
    cancel: async () => {
      if (!running) return;
      stop = true;
      status.setState({ isCancelling: true });
      await cancelRunningConversion();
    },
    reset: () => {
      if (!running) status.setState(initialAssetRunStatus());
    },
  };
}

// One runner per screen that uses it, living as long as that screen.
export function useAssetRunner(): { runner: AssetRunner; status: AssetRunStatus } {
  const [runner] = useState(createAssetRunner);
  return { runner, status: runner.status() };
}
