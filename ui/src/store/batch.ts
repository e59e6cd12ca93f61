// The Batch screen's store: the list of files, where and how outputs are named, and the one
// batch run that can be in flight (start, progress, pause, resume, cancel, the reply).
import { create } from 'zustand';
import { converterApi } from '../bridge/commands';
import { friendlyError, isCancelledError } from '../bridge/errors';
import { hostIsWindows } from '../bridge/host';
import type {
  BatchConversionRequest,
  BatchSummary,
  ConversionProgress,
  ConversionResult,
  ImageInfo,
  Macro,
  OnConflict,
} from '../bridge/types';
import { createLimiter } from '../lib/limiter';
import { finiteOr0 } from '../lib/numbers';
import { checkBatchNaming, defaultNamingRule, namingPattern, type NamingRule } from '../rules/naming';
import { normalizeOptions } from '../rules/options';
import { baseName, extensionOf, isInside, isSupportedImage, parentFolder, pathKey } from '../rules/paths';
import { matchReply } from '../report/matching';
import { makeRunSummary, type RunSummary } from '../report/summary';
import { useConversionStore } from './conversion';
import { batchHistoryEntry, newEntryId, useHistoryStore, type HistoryTool } from './history';
import { conversionInFlight, countConversion } from './inFlight';
import { askPauseOrResume, isPauseReport, nextPauseState, type PauseEvent, type PauseState } from './pause';
import { useUIStore, type Notice } from './ui';

export type RowStatus = 'pending' | 'finishing' | 'completed' | 'error' | 'skipped';

export interface BatchFileItem {
  path: string;
  name: string;
  status: RowStatus;
  info?: ImageInfo;
  infoError?: string;
  result?: ConversionResult;
  error?: string;
  skipReason?: string;
}

export type Destination = 'folder' | 'source';
export type MoveDirection = 'top' | 'up' | 'down';

export interface FolderRead {
  baseFolder: string;
  found: number;
  added: number;
  unsupported: number;
  includeSubfolders: boolean;
}

export interface BatchState {
  files: BatchFileItem[];
  isLoading: boolean;
  isProcessing: boolean;
  isCancelling: boolean;
  pauseState: PauseState;
  inputFolder: string | null;
  scannedFolders: string[];
  includeSubfolders: boolean;
  destination: Destination;
  outputFolder: string | null;
  keepStructure: boolean;
  naming: NamingRule;
  trashOriginals: boolean;
  trashPrompt: { count: number } | null;
  onConflict: OnConflict;
  progress: ConversionProgress | null;
  runKeys: Set<string>;
  notice: Notice | null;
  summary: RunSummary | null;

  addPaths(paths: readonly string[]): number;
  addFolder(path: string): Promise<void>;
  addDropped(paths: readonly string[]): Promise<void>;
  removeFile(path: string): void;
  moveFile(path: string, direction: MoveDirection): void;
  clearAll(): void;
  setOutputFolder(path: string | null): void;
  setDestination(destination: Destination): void;
  setKeepStructure(flag: boolean): void;
  setNaming(partial: Partial<NamingRule>): void;
  setTrashOriginals(flag: boolean): void;
  setIncludeSubfolders(flag: boolean): void;
  setOnConflict(policy: OnConflict): void;
  setNotice(notice: Notice | null): void;
  dismissSummary(): void;
  retryFile(path: string): void;
  retryFailed(): void;
  start(): void;
  confirmTrash(): void;
  cancelTrashPrompt(): void;
  cancel(): Promise<void>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  handleProgress(progress: ConversionProgress): void;
}

// Detail reads for the list, four at a time for the whole page.
const detailReads = createLimiter(4);

const naturalOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export function skippedFilesText(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return '';
  if (n === 1) return "1 file that isn't a supported image was skipped.";
  return `${Math.trunc(n)} files that aren't supported images were skipped.`;
}

export function folderReadText(folder: string, read: Omit<FolderRead, 'baseFolder'>): string {
  const F = `\u201c${folder}\u201d`;
  if (read.found === 0) {
    const first =
      read.unsupported > 0
        ? `${F} has no images Korvane can convert. ${skippedFilesText(read.unsupported)}`
        : `No images were found in ${F}.`;
    return read.includeSubfolders ? first : `${first} Tick \u201cInclude subfolders\u201d to look inside its subfolders too.`;
  }
  const parts: string[] = [];
  if (read.added === 0) parts.push(`Every image in ${F} is already in the list.`);
  else {
    parts.push(`Added ${read.added} ${read.added === 1 ? 'image' : 'images'} from ${F}.`);
    const already = read.found - read.added;
    if (already > 0) parts.push(`${already} ${already === 1 ? 'was' : 'were'} already in the list.`);
  }
  const skipped = skippedFilesText(read.unsupported);
  if (skipped) parts.push(skipped);
  return parts.join(' ');
}

export function countsOf(files: readonly BatchFileItem[]) {
  const counts = { total: files.length, pending: 0, finishing: 0, completed: 0, error: 0, skipped: 0 };
  for (const f of files) counts[f.status]++;
  return counts;
}

// Among the folders read, the outermost one that holds every given path.
export function baseFolderOf(paths: readonly string[], scannedFolders: readonly string[]): string | null {
  if (paths.length === 0) return null;
  let chosen: string | null = null;
  for (const folder of scannedFolders) {
    if (!paths.every((p) => isInside(p, folder))) continue;
    if (chosen === null || isInside(chosen, folder)) chosen = folder;
  }
  return chosen;
}

export function someOutside(paths: readonly string[], folder: string): boolean {
  const key = pathKey(folder);
  return paths.some((p) => {
    const parent = parentFolder(p);
    return parent === null || pathKey(parent) !== key;
  });
}

export function trashName(): string {
  return hostIsWindows() ? 'Recycle Bin' : 'Trash';
}

export function pendingPaths(files: readonly BatchFileItem[]): string[] {
  return files.filter((f) => f.status === 'pending').map((f) => f.path);
}

type RequestSource = Pick<
  BatchState,
  'files' | 'destination' | 'outputFolder' | 'naming' | 'onConflict' | 'keepStructure' | 'scannedFolders'
>;

export function buildBatchRequest(state: RequestSource, trash: boolean): BatchConversionRequest | null {
  const inputPaths = pendingPaths(state.files);
  if (inputPaths.length === 0) return null;
  if (state.destination === 'folder' && !state.outputFolder) return null;
  const base = baseFolderOf(inputPaths, state.scannedFolders);
  const preserveStructure = state.destination === 'folder' && state.keepStructure && base !== null;
  const pattern = namingPattern(state.naming);
  return {
    inputPaths,
    outputDir: state.destination === 'folder' ? state.outputFolder : null,
    options: normalizeOptions(useConversionStore.getState().options),
    filenamePattern: pattern.trim() === '' ? '{name}' : pattern,
    skipExisting: state.onConflict === 'skip',
    preserveStructure,
    baseDir: preserveStructure ? base : null,
    onConflict: state.onConflict,
    afterConversion: trash ? 'trash' : 'keep',
  };
}

// The request with which the Macros screen runs a macro on several files.
export function macroBatchRequest(macro: Macro, paths: readonly string[]): BatchConversionRequest {
  return {
    inputPaths: [...paths],
    outputDir: typeof macro.outputDir === 'string' && macro.outputDir !== '' ? macro.outputDir : null,
    options: normalizeOptions(macro.options),
    filenamePattern: `{name}${macro.filenameSuffix ?? ''}`,
    skipExisting: false,
    preserveStructure: false,
    baseDir: null,
    onConflict: 'rename',
    afterConversion: 'keep',
  };
}

// What every finished batch run adds up: the session totals (bytes saved per success, never
// below 0) and one history entry, when anything succeeded or failed.
export function recordBatchRun(
  request: BatchConversionRequest,
  reply: Partial<BatchSummary> | null | undefined,
  durationMs: number,
  tool: HistoryTool,
  label?: string,
) {
  const successes = Array.isArray(reply?.successful) ? reply.successful : [];
  if (successes.length > 0) {
    const saved = successes.reduce((sum, r) => sum + Math.max(0, finiteOr0(r?.originalSize) - finiteOr0(r?.newSize)), 0);
    useUIStore.getState().addSessionStats(saved, successes.length);
  }
  const entry = batchHistoryEntry({
    id: newEntryId(),
    timestamp: Date.now(),
    paths: request.inputPaths,
    outputDir: request.outputDir,
    format: request.options.format,
    summary: reply ?? {},
    durationMs,
    tool,
    label,
  });
  if (entry) useHistoryStore.getState().addEntry(entry);
}

function clearOutcome(row: BatchFileItem): BatchFileItem {
  const { error: _e, skipReason: _s, result: _r, ...rest } = row;
  return rest;
}

function notStartedNotice(n: number): string {
  const part = n > 0 ? ` — ${n} file${n === 1 ? ' was' : 's were'} not started` : '';
  return `Cancelled${part}. Press Start to carry on with the rest.`;
}

export const useBatchStore = create<BatchState>()((set, get) => {
  function addRows(paths: readonly string[]): number {
    const known = new Set(get().files.map((f) => pathKey(f.path)));
    const rows: BatchFileItem[] = [];
    for (const path of paths) {
      const key = pathKey(path);
      if (known.has(key)) continue;
      known.add(key);
      rows.push({ path, name: baseName(path), status: 'pending' });
    }
    if (rows.length === 0) return 0;
    set((s) => ({ files: [...s.files, ...rows] }));
    for (const row of rows) readDetails(row.path);
    return rows.length;
  }

  function updateRow(path: string, change: (row: BatchFileItem) => BatchFileItem) {
    const key = pathKey(path);
    set((s) => ({ files: s.files.map((f) => (pathKey(f.path) === key ? change(f) : f)) }));
  }

  function readDetails(path: string) {
    void detailReads(() => converterApi.getImageInfo(path)).then(
      (info) => updateRow(path, (row) => ({ ...row, info, infoError: undefined })),
      (failure) => {
        const wording = friendlyError(failure);
        updateRow(path, (row) => ({ ...row, infoError: wording || "Couldn't read this file's details." }));
      },
    );
  }

  async function readFolder(path: string): Promise<FolderRead> {
    const { includeSubfolders } = get();
    const reply = await converterApi.scanFolder(path, includeSubfolders);
    const files = (Array.isArray(reply?.files) ? reply.files : [])
      .filter((f): f is string => typeof f === 'string' && f !== '')
      .sort(naturalOrder.compare);
    const baseFolder = typeof reply?.baseDir === 'string' && reply.baseDir !== '' ? reply.baseDir : path;
    const unsupported = typeof reply?.unsupported === 'number' && reply.unsupported > 0 ? reply.unsupported : 0;
    const added = addRows(files);
    set((s) => ({
      inputFolder: baseFolder,
      scannedFolders: s.scannedFolders.some((f) => pathKey(f) === pathKey(baseFolder))
        ? s.scannedFolders
        : [...s.scannedFolders, baseFolder],
    }));
    return { baseFolder, found: files.length, added, unsupported, includeSubfolders };
  }

  function pauseStep(event: PauseEvent) {
    set((s) => ({ pauseState: nextPauseState(s.pauseState, event) }));
  }

  async function run(trash: boolean) {
    const state = get();
    if (state.isProcessing || pendingPaths(state.files).length === 0) return;
    if (conversionInFlight()) {
      set({
        notice: {
          tone: 'error',
          message: 'Another conversion is running in a different screen. Start the batch when it has finished.',
        },
      });
      return;
    }
    const problem = checkBatchNaming(state.naming, pendingPaths(state.files).length);
    if (problem) {
      set({ notice: { tone: 'error', message: `Check the file names first — ${problem}` } });
      return;
    }
    const request = buildBatchRequest(state, trash);
    if (!request) return;

    const runKeys = new Set(request.inputPaths.map(pathKey));
    set({
      isProcessing: true,
      isCancelling: false,
      pauseState: 'running',
      progress: null,
      notice: null,
      summary: null,
      trashPrompt: null,
      runKeys,
    });
    const startedAt = Date.now();
    try {
      const reply = await countConversion(() => converterApi.convertBatch(request));
      const durationMs = Date.now() - startedAt;
      const outcomes = matchReply(request.inputPaths, reply);
      const byKey = new Map(request.inputPaths.map((p, i) => [pathKey(p), outcomes[i]]));
      set((s) => ({
        files: s.files.map((row) => {
          const outcome = runKeys.has(pathKey(row.path)) ? byKey.get(pathKey(row.path)) : undefined;
          if (!outcome) return row;
          const base = clearOutcome(row);
          switch (outcome.status) {
            case 'converted':
              return { ...base, status: 'completed', result: outcome.result };
            case 'failed':
              return { ...base, status: 'error', error: friendlyError(outcome.error) };
            case 'skipped':
              return { ...base, status: 'skipped', skipReason: outcome.reason };
            default:
              return { ...base, status: 'pending' };
          }
        }),
      }));

      recordBatchRun(request, reply, durationMs, 'batch');

      const summary = makeRunSummary({
        paths: request.inputPaths,
        reply,
        durationMs,
        outputDir: request.outputDir,
        trashRequested: trash,
      });
      if (reply?.cancelled) {
        const touched = summary.converted + summary.failed + summary.skipped > 0;
        set({
          summary: touched ? summary : null,
          notice: { tone: 'info', message: notStartedNotice(summary.notStarted) },
        });
      } else {
        set({ summary, notice: null });
      }
    } catch (failure) {
      set((s) => ({
        files: s.files.map((row) =>
          row.status === 'finishing' && runKeys.has(pathKey(row.path)) ? { ...row, status: 'pending' } : row,
        ),
      }));
      if (isCancelledError(failure)) {
        set({ notice: { tone: 'info', message: 'Cancelled. Press Start to carry on.' } });
      } else {
        console.error('Batch conversion failed:', failure);
        set({ notice: { tone: 'error', message: friendlyError(failure) } });
      }
    } finally {
      set({ isProcessing: false, isCancelling: false, pauseState: 'running', progress: null, runKeys: new Set() });
    }
  }

  return {
    files: [],
    isLoading: false,
    isProcessing: false,
    isCancelling: false,
    pauseState: 'running',
    inputFolder: null,
    scannedFolders: [],
    includeSubfolders: false,
    destination: 'folder',
    outputFolder: null,
    keepStructure: false,
    naming: defaultNamingRule(),
    trashOriginals: false,
    trashPrompt: null,
    onConflict: 'rename',
    progress: null,
    runKeys: new Set(),
    notice: null,
    summary: null,

    addPaths: (paths) => {
      const supported = paths.filter((p) => typeof p === 'string' && isSupportedImage(p));
      if (supported.length === 0) {
        if (paths.length > 0) set({ notice: { tone: 'info', message: 'None of those files are images Korvane can convert.' } });
        return 0;
      }
      const unsupported = paths.length - supported.length;
      set({ notice: unsupported > 0 ? { tone: 'info', message: skippedFilesText(unsupported) } : null });
      return addRows(supported);
    },

    addFolder: async (path) => {
      if (get().isProcessing) return;
      set({ isLoading: true, notice: null });
      try {
        const read = await readFolder(path);
        set({ notice: { tone: 'info', message: folderReadText(baseName(read.baseFolder) || read.baseFolder, read) } });
      } catch (failure) {
        console.error('Failed to read folder:', failure);
        set({ notice: { tone: 'error', message: `Couldn't read that folder: ${friendlyError(failure)}` } });
      } finally {
        set({ isLoading: false });
      }
    },

    addDropped: async (paths) => {
      const list = paths.filter((p): p is string => typeof p === 'string' && p.trim() !== '');
      if (list.length === 0) return;
      const images = list.filter(isSupportedImage);
      if (images.length === list.length) {
        get().addPaths(list);
        return;
      }
      if (images.length === 0 && list.length === 1 && extensionOf(list[0]) === '') {
        await get().addFolder(list[0]);
        return;
      }
      set({ isLoading: true, notice: null });
      let added = addRows(images);
      let unsupported = 0;
      let failureMessage: string | null = null;
      for (const path of list) {
        if (isSupportedImage(path)) continue;
        try {
          const read = await readFolder(path);
          added += read.added;
          unsupported += read.unsupported;
        } catch (failure) {
          if (extensionOf(path) !== '') unsupported += 1;
          else failureMessage ??= `Couldn't read \u201c${baseName(path)}\u201d: ${friendlyError(failure)}`;
        }
      }
      let notice: Notice | null = null;
      if (failureMessage) notice = { tone: 'error', message: failureMessage };
      else if (added === 0 && unsupported > 0 && images.length === 0) {
        notice = { tone: 'info', message: 'None of those files are images Korvane can convert.' };
      } else if (unsupported > 0) notice = { tone: 'info', message: skippedFilesText(unsupported) };
      set({ isLoading: false, notice });
    },

    removeFile: (path) => set((s) => ({ files: s.files.filter((f) => f.path !== path) })),

    moveFile: (path, direction) => {
      if (get().isProcessing) return;
      const files = [...get().files];
      const at = files.findIndex((f) => pathKey(f.path) === pathKey(path));
      if (at < 0) return;
      const to = direction === 'top' ? 0 : direction === 'up' ? at - 1 : at + 1;
      if (to < 0 || to >= files.length || to === at) return;
      const [row] = files.splice(at, 1);
      files.splice(to, 0, row);
      set({ files });
    },

    clearAll: () => {
      if (get().isProcessing) return;
      set({
        files: [],
        inputFolder: null,
        scannedFolders: [],
        notice: null,
        progress: null,
        summary: null,
        trashPrompt: null,
      });
    },

    setOutputFolder: (path) =>
      set(path ? { outputFolder: path, destination: 'folder' } : { outputFolder: null }),
    setDestination: (destination) => set({ destination }),
    setKeepStructure: (keepStructure) => set({ keepStructure }),
    setNaming: (partial) => set((s) => ({ naming: { ...s.naming, ...partial } })),
    setTrashOriginals: (trashOriginals) => set({ trashOriginals, trashPrompt: null }),
    setIncludeSubfolders: (includeSubfolders) => set({ includeSubfolders }),
    setOnConflict: (onConflict) => set({ onConflict }),
    setNotice: (notice) => set({ notice }),
    dismissSummary: () => set({ summary: null }),

    retryFile: (path) =>
      set((s) => ({
        files: s.files.map((f) =>
          f.path === path && (f.status === 'error' || f.status === 'skipped') ? { ...clearOutcome(f), status: 'pending' } : f,
        ),
      })),
    retryFailed: () =>
      set((s) => ({
        files: s.files.map((f) => (f.status === 'error' ? { ...clearOutcome(f), status: 'pending' } : f)),
      })),

    start: () => {
      const state = get();
      const pending = pendingPaths(state.files);
      if (state.isProcessing || pending.length === 0 || !buildBatchRequest(state, false)) return;
      const problem = checkBatchNaming(state.naming, pending.length);
      if (problem) {
        set({ notice: { tone: 'error', message: `Check the file names first — ${problem}` } });
        return;
      }
      if (state.trashOriginals) set({ trashPrompt: { count: pending.length } });
      else void run(false);
    },

    confirmTrash: () => {
      const { trashPrompt, trashOriginals } = get();
      if (!trashPrompt || !trashOriginals) return;
      set({ trashPrompt: null });
      void run(true);
    },

    cancelTrashPrompt: () => set({ trashPrompt: null }),

    cancel: async () => {
      if (!get().isProcessing) return;
      set({ isCancelling: true });
      try {
        await converterApi.cancelConversion();
      } catch (failure) {
        console.error('Cancel failed:', failure);
        set({ isCancelling: false, notice: { tone: 'error', message: `Couldn't cancel: ${friendlyError(failure)}` } });
      }
    },

    pause: async () => {
      const s = get();
      if (!s.isProcessing || s.isCancelling || s.pauseState !== 'running') return;
      const problem = await askPauseOrResume('pause', pauseStep, converterApi.pauseConversion);
      if (problem) set({ notice: { tone: 'error', message: problem } });
    },

    resume: async () => {
      const s = get();
      if (!s.isProcessing || s.pauseState !== 'paused') return;
      const problem = await askPauseOrResume('resume', pauseStep, converterApi.resumeConversion);
      if (problem) set({ notice: { tone: 'error', message: problem } });
    },

    handleProgress: (progress) => {
      const s = get();
      if (!s.isProcessing) return;
      if (isPauseReport(progress.status)) {
        pauseStep('pauseReported');
        return;
      }
      const key = pathKey(progress.currentFile);
      if (!s.runKeys.has(key)) return;
      const status = progress.status.toLowerCase();
      let next: RowStatus | null;
      if (status.includes('cancel') || status.includes('pause')) next = null;
      else if (status.includes('skip')) next = 'skipped';
      else if (status.includes('fail') || status.includes('error')) next = 'error';
      else next = 'finishing';
      set((st) => ({
        progress,
        files: next
          ? st.files.map((f) =>
              pathKey(f.path) === key && (f.status === 'pending' || f.status === 'finishing') && f.status !== next
                ? { ...f, status: next }
                : f,
            )
          : st.files,
      }));
    },
  };
});
