// What a finished batch run did, with the report and the output folder one click away.
import clsx from 'clsx';
import { Ban, CircleCheck, FileDown, Folder, TriangleAlert, X } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { describeSizeChange, formatBytes, formatDuration, formatPercent } from '../bridge/format';
import { baseName } from '../rules/paths';
import { trashName } from '../store/batch';
import { openOutputFolder, saveReport, type CardStatus } from './save';
import type { RunSummary } from './summary';

export interface RunSummaryCardProps {
  summary: RunSummary;
  hasRows?: boolean;
  onDismiss?: () => void;
}

export const nFiles = (n: number) => (n === 1 ? '1 file' : `${n} files`);

const FAILED_LISTED = 20;

function sizeLine(summary: RunSummary) {
  const change = describeSizeChange(summary.totalBefore, summary.totalAfter);
  const percent = formatPercent(change.percent);
  let outcome;
  if (change.kind === 'saved') outcome = <strong class="text-success">{`${formatBytes(change.bytes)} saved (${percent})`}</strong>;
  else if (change.kind === 'grew') {
    outcome = <strong>{`The new files are ${formatBytes(change.bytes)} larger in total (${percent})`}</strong>;
  } else outcome = <strong>Same total size as before</strong>;
  return (
    <p class="summary-sizes">
      <span class="semibold">Before:</span> {formatBytes(summary.totalBefore)} → <span class="semibold">After:</span>{' '}
      {formatBytes(summary.totalAfter)} · {outcome}
    </p>
  );
}

export function trashText(summary: Pick<RunSummary, 'trashed' | 'converted'>): string {
  const trash = trashName();
  const t = summary.trashed;
  let text =
    t > 0
      ? t === 1
        ? `1 original was moved to the ${trash}.`
        : `${t} originals were moved to the ${trash}.`
      : `No originals were moved to the ${trash}.`;
  const m = Math.max(0, summary.converted - t);
  if (m > 0) {
    text += m === 1 ? ' 1 could not be moved and is still where it was.' : ` ${m} could not be moved and are still where they were.`;
  }
  return text;
}

export function RunSummaryCard({ summary, hasRows = false, onDismiss }: RunSummaryCardProps) {
  const [status, setStatus] = useState<CardStatus>(null);
  const [saving, setSaving] = useState(false);
  const failedRows = summary.rows.filter((r) => r.status === 'failed');
  const notedRows = summary.rows.filter((r) => r.status === 'converted' && r.note !== '');

  const onSave = async () => {
    setStatus(null);
    setSaving(true);
    try {
      setStatus(await saveReport(summary));
    } finally {
      setSaving(false);
    }
  };
  const onOpen = async () => {
    setStatus(null);
    if (summary.openTarget) setStatus(await openOutputFolder(summary.openTarget));
  };

  return (
    <section class="summary-card" role="status">
      <div class="summary-head">
        {summary.cancelled ? <Ban aria-hidden="true" /> : <CircleCheck class="text-success" aria-hidden="true" />}
        <h3 class="summary-title">{summary.cancelled ? 'Stopped early' : 'Finished'}</h3>
        {onDismiss && (
          <button type="button" class="btn-icon" aria-label="Dismiss summary" onClick={onDismiss}>
            <X aria-hidden="true" />
          </button>
        )}
      </div>
      <div class="summary-figures">
        <Figure label="Converted" value={String(summary.converted)} class="text-success" />
        <Figure label="Skipped" value={String(summary.skipped)} />
        <Figure label="Failed" value={String(summary.failed)} class={summary.failed > 0 ? 'text-error' : undefined} />
        <Figure label="Time taken" value={formatDuration(Math.round(summary.durationMs))} />
      </div>
      {summary.converted > 0 && sizeLine(summary)}
      {summary.notStarted > 0 && (
        <p>{`${nFiles(summary.notStarted)} ${summary.notStarted === 1 ? 'was' : 'were'} not started.`}</p>
      )}
      {summary.trashRequested && summary.converted > 0 && <p>{trashText(summary)}</p>}
      {summary.failed > 0 &&
        (hasRows ? (
          <p>See the red rows for what went wrong; you can retry them.</p>
        ) : (
          <div>
            <p class="text-error">{`${nFiles(summary.failed)} could not be converted:`}</p>
            <ul class="summary-failures">
              {failedRows.slice(0, FAILED_LISTED).map((row) => (
                <li key={row.inputPath}>
                  <strong>{baseName(row.inputPath)}</strong>
                  {` — ${row.note || 'no reason given'}`}
                </li>
              ))}
            </ul>
            {summary.failed > FAILED_LISTED && <p>{`…and ${summary.failed - FAILED_LISTED} more, listed in the report.`}</p>}
          </div>
        ))}
      {hasRows
        ? notedRows.length > 0 && (
            <p class="summary-note">
              <TriangleAlert class="text-warning" aria-hidden="true" />
              {`${nFiles(notedRows.length)} ${notedRows.length === 1 ? 'has' : 'have'} a note from the converter — look for the rows marked like this.`}
            </p>
          )
        : summary.warnings.map((w) => (
            <p key={w.message} class="summary-note">
              <TriangleAlert class="text-warning" aria-hidden="true" />
              {w.count > 1 ? `${w.message} (${nFiles(w.count)})` : w.message}
            </p>
          ))}
      <div class="summary-actions">
        <button type="button" class="btn btn-secondary" disabled={saving} onClick={onSave}>
          <FileDown aria-hidden="true" />
          Save report (CSV)
        </button>
        {summary.openTarget && (
          <button type="button" class="btn btn-secondary" onClick={onOpen}>
            <Folder aria-hidden="true" />
            Open output folder
          </button>
        )}
        {status && (
          <span class={clsx(status.tone === 'ok' ? 'text-success' : 'text-error')} role={status.tone === 'error' ? 'alert' : undefined}>
            {status.text}
          </span>
        )}
      </div>
    </section>
  );
}

function Figure({ label, value, class: extra }: { label: string; value: string; class?: string }) {
  return (
    <div class="summary-figure">
      <span class="summary-figure-label">{label}</span>
      <span class={clsx('summary-figure-value', extra)}>{value}</span>
    </div>
  );
}
