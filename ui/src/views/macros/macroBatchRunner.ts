// Runs a macro on several files as one batch: the reply, the run summary, history and
// totals, the pause cycle, and progress for this run's files only.
import { useState } from 'preact/hooks';
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { converterApi } from '../../bridge/commands';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import type { BatchConversionRequest, ConversionProgress } from '../../bridge/types';
import { notifyCompletion } from '../../notify/notify';
import { makeRunSummary, type RunSummary } from '../../report/summary';
import { pathKey } from '../../rules/paths';
import { useConversionStore } from '../../store/conversion';
import { recordBatchRun } from '../../store/batch';
import type { HistoryTool } from '../../store/history';
import { cancelRunningConversion, countConversion } from '../../store/inFlight';
import { askPauseOrResume, isPauseReport, nextPauseState, type PauseEvent, type PauseState } from '../../store/pause';

export interface MacroBatchRun {
  isRunning: boolean;
  isCancelling: boolean;
  pauseState: PauseState;
  label: string | null;
  total: number;
  progress: ConversionProgress | null;
  summary: RunSummary | null;
  cancelled: boolean;
  error: string | null;
}

export const initialMacroBatchRun = (): MacroBatchRun => ({
  isRunning: false,
  isCancelling: false,
  pauseState: 'running',
  label: null,
  total: 0,
  progress: null,
  summary: null,
  cancelled: false,
  error: null,
});

export interface MacroBatchRunner {
  state: UseBoundStore<StoreApi<MacroBatchRun>>;
  run(request: BatchConversionRequest, label: string, tool: HistoryTool): Promise<void>;
  cancel(): Promise<void>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  dismiss(): void;
  inFlight(): boolean;
}

export function finishedBody(converted: number, failed: number): string {
  return failed > 0 ? `${converted} converted, ${failed} failed.` : `${converted} converted.`;
}

export function createMacroBatchRunner(): MacroBatchRunner {
  const state = create<MacroBatchRun>()(initialMacroBatchRun);
  let running = false;
  let runKeys = new Set<string>();

  const step = (event: PauseEvent) => state.setState((s) => ({ pauseState: nextPauseState(s.pauseState, event) }));

  const onProgress = (progress: ConversionProgress | null, previous: ConversionProgress | null) => {
    if (!running || !progress || progress === previous) return;
    if (isPauseReport(progress.status)) {
      step('pauseReported');
      return;
    }
    if (runKeys.has(pathKey(progress.currentFile))) state.setState({ progress });
  };

  async function run(request: BatchConversionRequest, label: string, tool: HistoryTool) {
    if (running || !Array.isArray(request.inputPaths) || request.inputPaths.length === 0) return;
    running = true;
    runKeys = new Set(request.inputPaths.map(pathKey));
    const total = request.inputPaths.length;
    const startedAt = Date.now();
    state.setState({ ...initialMacroBatchRun(), isRunning: true, label, total });
    const stopWatching = useConversionStore.subscribe((s, p) => onProgress(s.progress, p.progress));
    try {
      const reply = await countConversion(() => converterApi.convertBatch(request));
      const durationMs = Date.now() - startedAt;
      recordBatchRun(request, reply, durationMs, tool, label);
      const summary = makeRunSummary({
        paths: request.inputPaths,
        reply,
        durationMs,
        outputDir: request.outputDir,
        trashRequested: request.afterConversion === 'trash',
      });
      const happened = summary.converted + summary.failed + summary.skipped > 0;
      const cancelled = reply?.cancelled === true;
      if (happened && !cancelled) {
        void notifyCompletion({ title: `${label} finished`, body: finishedBody(summary.converted, summary.failed) });
      }
      state.setState({
        ...initialMacroBatchRun(),
        label,
        total,
        summary: happened ? summary : null,
        cancelled: cancelled && !happened,
      });
    } catch (failure) {
      if (isCancelledError(failure)) state.setState({ ...initialMacroBatchRun(), label, cancelled: true });
      else {
        console.error('Batch job failed:', failure);
        state.setState({ ...initialMacroBatchRun(), label, error: friendlyError(failure) });
      }
    } finally {
      stopWatching();
      running = false;
      runKeys = new Set();
    }
  }

  async function cancel() {
    if (!running) return;
    state.setState({ isCancelling: true });
    await cancelRunningConversion();
  }

  async function pause() {
    if (!running) return;
    const problem = await askPauseOrResume('pause', step, converterApi.pauseConversion);
    if (problem) state.setState({ error: problem });
  }

  async function resume() {
    if (!running) return;
    const problem = await askPauseOrResume('resume', step, converterApi.resumeConversion);
    if (problem) state.setState({ error: problem });
  }

  return {
    state,
    run,
    cancel,
    pause,
    resume,
    dismiss: () => {
      if (!running) state.setState(initialMacroBatchRun());
    },
    inFlight: () => running,
  };
}

// One runner per screen that uses it, living as long as that screen.
export function useMacroBatchRunner(): { runner: MacroBatchRunner; status: MacroBatchRun } {
  const [runner] = useState(createMacroBatchRunner);
  return { runner, status: runner.state() };
}
