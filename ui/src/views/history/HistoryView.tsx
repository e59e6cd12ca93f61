// The History view: every conversion run in this window, newest first, with totals, search,
// the CSV export of the matches and clearing after a confirmation.
import clsx from 'clsx';
import {
  ArrowDownRight,
  ArrowUpRight,
  CircleCheck,
  Clock,
  FileSpreadsheet,
  Folder,
  History as HistoryIcon,
  Image as ImageIcon,
  LoaderCircle,
  Search,
  Trash2,
  TriangleAlert,
  X,
} from 'lucide-preact';
import { useMemo, useState } from 'preact/hooks';
import { converterApi } from '../../bridge/commands';
import { friendlyError } from '../../bridge/errors';
import { describeSizeChange, formatBytes, formatDuration, formatPercent } from '../../bridge/format';
import { saveDialog } from '../../bridge/host';
import { ConfirmDialog } from '../../controls/ConfirmDialog';
import { MessageBox } from '../../controls/MessageBox';
import { useHistoryStore, type HistoryEntry } from '../../store/history';
import {
  averageText,
  HISTORY_CSV_FILTER,
  HISTORY_PAGE,
  historyCsv,
  historyFileName,
  historyTotals,
  relativeTime,
  searchHistory,
} from './historyRules';
import './history.css';

export function clearMessage(n: number): string {
  return `This permanently removes all ${n} ${n === 1 ? 'entry' : 'entries'} from your conversion history — not just the ones a search is showing. The converted files themselves are not touched. Export a CSV first if you want to keep a record.`;
}

export function HistoryView() {
  const entries = useHistoryStore((s) => s.entries);
  const [search, setSearch] = useState('');
  const [shownCount, setShownCount] = useState(HISTORY_PAGE);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const [confirming, setConfirming] = useState(false);

  const totals = useMemo(() => historyTotals(entries), [entries]);
  const matches = useMemo(() => searchHistory(entries, search), [entries, search]);
  const searching = search.trim() !== '';

  const exportCsv = async () => {
    if (exporting || matches.length === 0) return;
    setError(null);
    setSuccess(null);
    setExporting(true);
    try {
      const path = await saveDialog({ title: 'Export history', defaultPath: historyFileName(), filters: [HISTORY_CSV_FILTER] });
      if (!path) return;
      const written = await converterApi.writeExportFile(path, historyCsv(matches));
      const n = matches.length;
      setSuccess(`Exported ${n} ${n === 1 ? 'entry' : 'entries'} to ${written ?? path}`);
    } catch (failure) {
      console.error('History export failed:', failure);
      setError(`Couldn't export the history: ${friendlyError(failure)}`);
    } finally {
      setExporting(false);
    }
  };

  const openFolder = async (entry: HistoryEntry) => {
    setError(null);
    try {
      await converterApi.openPath(entry.outputPath);
    } catch (failure) {
      setError(`Couldn't open the folder: ${friendlyError(failure)}`);
    }
  };

  return (
    <div class="history-view">
      <div class="history-heading-row">
        <h2 class="view-heading">CONVERSION HISTORY</h2>
        {entries.length > 0 && (
          <div class="history-actions">
            <button
              type="button"
              class="btn btn-secondary btn-small"
              disabled={exporting || matches.length === 0}
              aria-label={
                searching
                  ? `Export the ${matches.length} history entries that match your search as a CSV file`
                  : `Export all ${entries.length} history entries as a CSV file`
              }
              onClick={() => void exportCsv()}
            >
              {exporting ? <LoaderCircle class="spin" aria-hidden="true" /> : <FileSpreadsheet aria-hidden="true" />}
              {searching ? `EXPORT CSV (${matches.length})` : 'EXPORT CSV'}
            </button>
            <button type="button" class="btn btn-danger btn-small" aria-label="Clear all history" onClick={() => setConfirming(true)}>
              <Trash2 aria-hidden="true" /> CLEAR HISTORY
            </button>
          </div>
        )}
      </div>

      {entries.length === 0 ? (
        <div class="history-empty">
          <HistoryIcon class="history-empty-icon" aria-hidden="true" />
          <p class="history-empty-title">NO HISTORY YET</p>
          <p>
            Conversions you run in this window — single images, batches, multi-size exports, macros and the generators — are
            listed here, with how much space they saved. (Watch-folder conversions are shown in the watch folder's log.)
          </p>
        </div>
      ) : (
        <>
          <div class="history-figures">
            <div class="history-figure">
              <span class="history-figure-label">Total Files</span>
              <span class="history-figure-value">{totals.files}</span>
            </div>
            <div class="history-figure">
              <span class="history-figure-label">{totals.saved < 0 ? 'Total Added' : 'Total Saved'}</span>
              <span class={clsx('history-figure-value', totals.saved < 0 ? 'history-muted' : 'text-success')}>
                {formatBytes(Math.abs(totals.saved))}
              </span>
            </div>
            <div class="history-figure" title="All the original sizes added up, compared with all the new sizes added up.">
              <span class="history-figure-label">Average Compression</span>
              {totals.average ? (
                <>
                  <span class={clsx('history-figure-value', totals.average.percent < 0 ? 'history-muted' : 'text-success')}>
                    {averageText(totals.average.percent)}
                  </span>
                  {totals.average.ratio !== null && totals.average.percent > 0 && (
                    <span class="history-figure-note">
                      {`${totals.average.ratio.toFixed(1)} : 1 — ${formatBytes(totals.average.before)} became ${formatBytes(totals.average.after)}`}
                    </span>
                  )}
                </>
              ) : (
                <span class="history-figure-value">—</span>
              )}
            </div>
          </div>

          <div class="history-search">
            <Search aria-hidden="true" />
            <input
              type="search"
              class="input"
              placeholder="Search by file name, folder or format"
              aria-label="Search history"
              value={search}
              onInput={(e) => {
                setSearch((e.currentTarget as HTMLInputElement).value);
                setShownCount(HISTORY_PAGE);
              }}
            />
          </div>

          {error && (
            <MessageBox tone="error" onDismiss={() => setError(null)}>
              {error}
            </MessageBox>
          )}
          {success && (
            <MessageBox tone="success" onDismiss={() => setSuccess(null)}>
              {success}
            </MessageBox>
          )}

          <div class="history-list">
            {searching && (
              <p class="history-match-line" role="status">
                {matches.length === 0
                  ? `Nothing in your history matches “${search.trim()}”.`
                  : `${matches.length} of ${entries.length} entries match.`}
              </p>
            )}
            {matches.slice(0, shownCount).map((entry) => (
              <EntryCard key={entry.id} entry={entry} onOpen={() => void openFolder(entry)} />
            ))}
            {matches.length > shownCount && (
              <button type="button" class="btn btn-secondary" onClick={() => setShownCount(shownCount + HISTORY_PAGE)}>
                {`Show more (${matches.length - shownCount} older)`}
              </button>
            )}
          </div>
        </>
      )}

      <ConfirmDialog
        open={confirming}
        tone="danger"
        title="Clear all history?"
        message={clearMessage(entries.length)}
        confirmText="Clear all"
        onConfirm={() => {
          useHistoryStore.getState().clearHistory();
          setConfirming(false);
          setSearch('');
          setShownCount(HISTORY_PAGE);
          setSuccess(null);
        }}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}

function EntryCard({ entry, onOpen }: { entry: HistoryEntry; onOpen: () => void }) {
  const batch = entry.type === 'batch';
  const change = describeSizeChange(entry.originalSize, entry.newSize);
  const grew = change.kind === 'grew';
  const format = typeof entry.outputFormat === 'string' ? entry.outputFormat.toUpperCase() : '';
  return (
    <article class="history-card">
      <div class="history-card-main">
        <p class="history-card-line">
          {batch ? <Folder aria-hidden="true" /> : <ImageIcon aria-hidden="true" />}
          <strong class="truncate" title={entry.inputPath}>
            {entry.inputName}
          </strong>
          {batch && <span class="history-badge history-badge-batch">BATCH</span>}
          {format && <span class="history-badge">{format}</span>}
        </p>
        <p class="history-card-line history-card-meta">
          <Clock aria-hidden="true" />
          <span>{relativeTime(entry.timestamp)}</span>
          {batch && entry.batchInfo ? (
            <>
              <CircleCheck class="text-success" aria-hidden="true" />
              <span>{`${entry.batchInfo.successCount} success`}</span>
              {entry.batchInfo.errorCount > 0 && (
                <>
                  <TriangleAlert class="text-error" aria-hidden="true" />
                  <span>{`${entry.batchInfo.errorCount} failed`}</span>
                </>
              )}
            </>
          ) : (
            <span>{`${entry.width}x${entry.height}`}</span>
          )}
          <span>{formatDuration(entry.durationMs)}</span>
        </p>
        <p class="history-card-line">
          <span class="history-muted">{formatBytes(entry.originalSize)}</span>
          {grew ? <ArrowUpRight aria-hidden="true" /> : <ArrowDownRight class="text-success" aria-hidden="true" />}
          <strong>{formatBytes(entry.newSize)}</strong>
        </p>
      </div>
      <div class="history-card-side">
        <span class={clsx('history-change', grew ? 'history-change-grew' : 'history-change-saved')} title={change.text}>
          {`${grew ? '+' : '-'}${formatPercent(change.percent)}`}
        </span>
        <div class="history-card-buttons">
          <button
            type="button"
            class="btn-icon"
            title="Open folder"
            aria-label={`Open the folder containing the output of ${entry.inputName}`}
            onClick={onOpen}
          >
            <Folder aria-hidden="true" />
          </button>
          <button
            type="button"
            class="btn-icon"
            title="Remove from history"
            aria-label={`Remove ${entry.inputName} from history`}
            onClick={() => useHistoryStore.getState().removeEntry(entry.id)}
          >
            <X aria-hidden="true" />
          </button>
        </div>
      </div>
    </article>
  );
}
