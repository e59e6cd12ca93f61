// Pieces shared by the Web Assets and Social Media screens.
import clsx from 'clsx';
import { FolderOpen, ImagePlus, LoaderCircle, RotateCcw, Sparkles, Square } from 'lucide-preact';
import { fileNameOf } from '../../bridge/format';
import type { AssetRunStatus } from '../assets/assetRunner';

export interface GeneratorButtonsProps {
  status: AssetRunStatus;
  source: string | null;
  folder: string | null;
  busy: boolean;
  canGenerate: boolean;
  generateLabel: string;
  cancelLabel: string;
  showReset: boolean;
  onSource: () => void;
  onFolder: () => void;
  onGenerate: () => void;
  onCancel: () => void;
  onReset: () => void;
}

export function GeneratorButtons(p: GeneratorButtonsProps) {
  const { status } = p;
  return (
    <div class="row wrap">
      <button type="button" class={clsx('btn', p.source ? 'btn-chosen' : 'btn-secondary')} disabled={p.busy} onClick={p.onSource}>
        <ImagePlus aria-hidden="true" />
        {p.source ? 'Source: Selected' : 'Select Source Image'}
      </button>
      <button type="button" class={clsx('btn', p.folder ? 'btn-chosen' : 'btn-secondary')} disabled={p.busy} onClick={p.onFolder}>
        <FolderOpen aria-hidden="true" />
        {p.folder ? 'Output: Selected' : 'Select Output Folder'}
      </button>
      <button type="button" class="btn btn-action" disabled={!p.canGenerate} onClick={p.onGenerate}>
        {status.isGenerating ? <LoaderCircle class="spin" aria-hidden="true" /> : <Sparkles aria-hidden="true" />}
        {status.isGenerating ? `Generating... (${status.current}/${status.total})` : p.generateLabel}
      </button>
      {status.isGenerating && (
        <button type="button" class="btn btn-stop" aria-label={p.cancelLabel} disabled={status.isCancelling} onClick={p.onCancel}>
          <Square aria-hidden="true" />
          {status.isCancelling ? 'Cancelling…' : 'Cancel'}
        </button>
      )}
      {p.showReset && (
        <button type="button" class="btn btn-secondary" onClick={p.onReset}>
          <RotateCcw aria-hidden="true" />
          Reset
        </button>
      )}
    </div>
  );
}

export function ChosenPaths({ source, folder }: { source: string | null; folder: string | null }) {
  if (!source && !folder) return null;
  return (
    <div class="stack-tight">
      {source && (
        <p class="row">
          <span class="label">Source:</span>
          <span class="path truncate" title={source}>
            {fileNameOf(source)}
          </span>
        </p>
      )}
      {folder && (
        <p class="row">
          <span class="label">Saving to:</span>
          <span class="path truncate" title={folder}>
            {folder}
          </span>
        </p>
      )}
    </div>
  );
}

export function GeneratingLine({ status }: { status: AssetRunStatus }) {
  if (!status.isGenerating) return null;
  const percent = status.total > 0 ? (status.current / status.total) * 100 : 0;
  return (
    <div class="stack-tight" role="status">
      <div class="row">
        <span class="grow truncate">{`Processing: ${status.currentFile}`}</span>
        <span>{`${status.current}/${status.total}`}</span>
      </div>
      <div class="progress-comic">
        <div class="progress-comic-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

// Whether the last run left something to reset.
export function ranSomething(status: AssetRunStatus): boolean {
  return status.completed.length > 0 || status.errors.length > 0 || status.cancelled;
}

export function Tips({ title, tips }: { title: string; tips: readonly string[] }) {
  return (
    <aside class="box tips">
      <strong class="label">{title}</strong>
      <ul>
        {tips.map((t) => (
          <li key={t}>{t}</li>
        ))}
      </ul>
    </aside>
  );
}
