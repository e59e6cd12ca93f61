// The progress panel of a running batch, with Pause/Resume and Cancel.
import clsx from 'clsx';
import { LoaderCircle, Pause, Play, Square } from 'lucide-preact';
import type { ConversionProgress } from '../bridge/types';
import type { PauseState } from '../store/pause';

export interface RunProgressPanelProps {
  title?: string;
  progress: ConversionProgress | null;
  pauseState: PauseState;
  cancelling: boolean;
  onPause: () => void;
  onResume: () => void;
  onCancel: () => void;
  cancelLabel: string;
  progressLabel: string;
}

export function progressPercent(progress: ConversionProgress | null): number {
  const p = progress && Number.isFinite(progress.percent) ? progress.percent : 0;
  return Math.min(100, Math.max(0, p));
}

export function progressCounter(progress: ConversionProgress | null): string {
  if (!progress) return 'Starting…';
  return `${progress.currentIndex} / ${progress.totalFiles} (${Math.round(progressPercent(progress))}%)`;
}

export function RunProgressPanel(props: RunProgressPanelProps) {
  const { title, progress, pauseState, cancelling, onPause, onResume, onCancel, cancelLabel, progressLabel } = props;
  const percent = progressPercent(progress);
  const pausedLook = pauseState === 'paused' || pauseState === 'resuming';
  const counter = progressCounter(progress);
  const line = `${title ? `${title} — ` : ''}${pausedLook ? `Paused at ${counter}` : counter}`;
  return (
    <div class={clsx('run-progress', pausedLook && 'run-progress-paused')}>
      <div class="run-progress-status" role="status" aria-live="polite">
        {pausedLook ? <Pause aria-hidden="true" /> : <LoaderCircle class="spin" aria-hidden="true" />}
        <span class="truncate">{line}</span>
      </div>
      <div class="run-progress-buttons">
        {pausedLook ? (
          <button type="button" class="btn btn-secondary" disabled={pauseState === 'resuming' || cancelling} onClick={onResume}>
            <Play aria-hidden="true" />
            {pauseState === 'resuming' ? 'Resuming…' : 'Resume'}
          </button>
        ) : (
          <button type="button" class="btn btn-secondary" disabled={pauseState === 'pausing' || cancelling} onClick={onPause}>
            <Pause aria-hidden="true" />
            {pauseState === 'pausing' ? 'Pausing…' : 'Pause'}
          </button>
        )}
        <button type="button" class="btn btn-stop" disabled={cancelling} aria-label={cancelLabel} onClick={onCancel}>
          <Square aria-hidden="true" />
          {cancelling ? 'Cancelling…' : 'Cancel'}
        </button>
      </div>
      <div
        class="progress-comic"
        role="progressbar"
        aria-label={progressLabel}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
      >
        <div class="progress-comic-fill" style={{ width: `${percent}%` }} />
      </div>
      {pausedLook && (
        <p class="run-progress-note">
          Paused. Files that were already being converted were finished first; nothing new starts until you press Resume.
        </p>
      )}
    </div>
  );
}
