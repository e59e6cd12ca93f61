// The Batch view: the face of the batch store. Files and folders in, where the new files go
// and how they are named, start, pause, resume and cancel, and the summary after a run.
import clsx from 'clsx';
import {
  ChevronDown,
  FilePlus,
  Folder,
  Layers,
  LoaderCircle,
  Play,
  RefreshCw,
  SlidersHorizontal,
  Trash2,
  X,
} from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { converterApi } from '../../bridge/commands';
import { friendlyError } from '../../bridge/errors';
import { openDialog } from '../../bridge/host';
import { ConfirmDialog } from '../../controls/ConfirmDialog';
import { ConflictPicker } from '../../controls/ConflictPicker';
import { MessageBox } from '../../controls/MessageBox';
import { NamingEditor } from '../../controls/NamingEditor';
import { OptionsPanel } from '../../controls/OptionsPanel';
import { RunProgressPanel } from '../../controls/RunProgressPanel';
import { RunSummaryCard } from '../../report/RunSummaryCard';
import { checkBatchNaming, namingPattern } from '../../rules/naming';
import { describeOptions } from '../../rules/options';
import { baseName, IMAGES_FILTER, pathKey, SUPPORTED_FORMATS_TEXT } from '../../rules/paths';
import { ModalFrame } from '../../shell/ModalFrame';
import { useFileDrop } from '../../shell/useFileDrop';
import { countsOf, pendingPaths, trashName, useBatchStore, type MoveDirection } from '../../store/batch';
import { useConversionStore } from '../../store/conversion';
import { useUIStore } from '../../store/ui';
import { asList, pickFolder } from '../common/pickers';
import { BatchRow } from './BatchRow';
import { closedSectionSummary, exampleName, planKey, structureBase } from './batchPlan';
import { usePlannedExamples } from './usePlannedExamples';
import './batch.css';

function dialogFailure(log: string, prefix: string) {
  return (failure: unknown) => {
    console.error(log, failure);
    useBatchStore.getState().setNotice({ tone: 'error', message: `${prefix}: ${friendlyError(failure)}` });
  };
}

async function addFiles() {
  try {
    const chosen = asList(await openDialog({ multiple: true, filters: [IMAGES_FILTER], title: 'Add images to the batch' }));
    if (chosen.length > 0) useBatchStore.getState().addPaths(chosen);
  } catch (failure) {
    dialogFailure('Failed to select files:', "Couldn't open the file picker")(failure);
  }
}

// A folder from the dialog, or null; a failure shows as the batch notice.
async function pickBatchFolder(title: string): Promise<string | null> {
  const picked = await pickFolder(title);
  if (picked.error) useBatchStore.getState().setNotice({ tone: 'error', message: picked.error });
  return picked.path;
}

async function addFolder() {
  const { includeSubfolders } = useBatchStore.getState();
  const folder = await pickBatchFolder(
    includeSubfolders ? 'Select a folder with images (its subfolders are included)' : 'Select a folder with images',
  );
  if (folder) await useBatchStore.getState().addFolder(folder);
}

async function chooseOutputFolder() {
  const folder = await pickBatchFolder('Select output folder');
  if (folder) useBatchStore.getState().setOutputFolder(folder);
}

function openOutput(folder: string) {
  converterApi.openPath(folder).catch(dialogFailure('Failed to open output folder:', "Couldn't open the output folder"));
}

function trashMessage(count: number): string {
  const trash = trashName();
  const rest = `A file that fails to convert stays where it is, and you can restore anything from the ${trash} afterwards.`;
  return count === 1
    ? `${count} original file will be moved to the ${trash} once it has been converted. ${rest}`
    : `${count} original files will be moved to the ${trash} once they have been converted. ${rest}`;
}

export function BatchView() {
  const batch = useBatchStore();
  const options = useConversionStore((s) => s.options);
  const currentView = useUIStore((s) => s.currentView);
  const [dragging, setDragging] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [moreOpen, setMoreOpen] = useState(false);
  const [focusAfterMove, setFocusAfterMove] = useState<{ path: string; direction: MoveDirection } | null>(null);

  useFileDrop({
    enabled: currentView === 'batch',
    onDrop: (paths) => {
      setDragging(false);
      void useBatchStore.getState().addDropped(paths);
    },
    onEnter: () => setDragging(true),
    onLeave: () => setDragging(false),
  });

  const counts = countsOf(batch.files);
  const pending = pendingPaths(batch.files);
  const running = batch.isProcessing;
  const busyReading = batch.isLoading;
  const structure = structureBase(batch);
  const structurePossible = structure !== null;
  const problem = checkBatchNaming(batch.naming, pending.length);
  const destinationReady = batch.destination === 'source' || !!batch.outputFolder;
  const canStart = batch.files.length > 0 && destinationReady && !problem && !running;
  const key = planKey(batch, options, problem);
  const planned = usePlannedExamples(key, running || !!problem);
  const firstPending = batch.files.find((f) => f.status === 'pending') ?? null;

  useEffect(() => {
    if (!focusAfterMove) return;
    const frame = requestAnimationFrame(() => {
      const row = document.querySelector(`.batch-row[data-path="${CSS.escape(focusAfterMove.path)}"]`);
      const same = row?.querySelector<HTMLButtonElement>(`button[data-move="${focusAfterMove.direction}"]`);
      const target = same && !same.disabled ? same : row?.querySelector<HTMLButtonElement>('button[data-move]:not([disabled])');
      if (target && document.activeElement !== target) target.focus();
      setFocusAfterMove(null);
    });
    return () => cancelAnimationFrame(frame);
  }, [focusAfterMove]);

  let example;
  if (planned && planned.length > 0) {
    example = planned.map((p) => (
      <p key={p.inputPath}>
        {`${baseName(p.inputPath)} → `}
        <strong title={p.outputPath}>{baseName(p.outputPath)}</strong>
      </p>
    ));
  } else {
    const made = exampleName(namingPattern(batch.naming), options, firstPending ? { path: firstPending.path, info: firstPending.info } : null);
    example = (
      <p>
        {`For example: ${made.input} →`} <strong>{made.output}</strong>
      </p>
    );
  }

  const summaryLine = closedSectionSummary(batch, options);
  const structureLine = structurePossible
    ? 'The subfolders of the folder you added are re-created inside the output folder.'
    : batch.destination === 'source'
      ? 'Not needed here: each new file is already saved next to its original.'
      : 'For files from a folder you added with “Include subfolders” on.';

  return (
    <div class="batch-view">
      <div class="batch-top">
        <div class="batch-heading-row">
          <h2 class="view-heading">BATCH PROCESS</h2>
          {batch.files.length > 0 && (
            <button type="button" class="btn btn-secondary btn-small" aria-label="Clear all batch files" disabled={running} onClick={batch.clearAll}>
              <Trash2 aria-hidden="true" /> Clear All
            </button>
          )}
        </div>
        <div class="batch-controls">
          <button type="button" class="btn btn-secondary" disabled={running || busyReading} onClick={() => void addFiles()}>
            <FilePlus aria-hidden="true" /> {batch.files.length === 0 ? 'Select Files' : 'Add Files'}
          </button>
          <button type="button" class="btn btn-secondary" disabled={running || busyReading} onClick={() => void addFolder()}>
            <Folder aria-hidden="true" /> {batch.files.length === 0 ? 'Select Input Folder' : 'Add Folder'}
          </button>
          <label class="check-row batch-subfolders">
            <input
              type="checkbox"
              checked={batch.includeSubfolders}
              disabled={running || busyReading}
              onChange={(e) => batch.setIncludeSubfolders((e.currentTarget as HTMLInputElement).checked)}
            />
            <span class="check-label">Include subfolders</span>
          </label>
          {busyReading && batch.files.length > 0 && (
            <span class="batch-reading">
              <LoaderCircle class="spin" aria-hidden="true" /> Reading folder…
            </span>
          )}
          {canStart && counts.pending > 0 && (
            <button type="button" class="btn btn-action" onClick={batch.start}>
              <Play aria-hidden="true" /> {`Start Batch (${counts.pending})`}
            </button>
          )}
          {canStart && counts.error > 0 && (
            <button
              type="button"
              class="btn btn-primary"
              onClick={() => {
                batch.retryFailed();
                useBatchStore.getState().start();
              }}
            >
              <RefreshCw aria-hidden="true" /> {`Retry Failed (${counts.error})`}
            </button>
          )}
        </div>
        {batch.files.length > 0 && !destinationReady && <p class="batch-hint">Choose an output folder to start.</p>}

        <div class="options-box batch-destination">
          <div role="radiogroup" aria-label="Where to save the new files" class="radio-group">
            <div class="radio-with-folder">
              <label class="radio-row">
                <input
                  type="radio"
                  name="batch-destination"
                  checked={batch.destination === 'folder'}
                  disabled={running}
                  onChange={() => batch.setDestination('folder')}
                />
                <span>Save to one folder</span>
              </label>
              <button
                type="button"
                class={clsx('btn btn-small', batch.outputFolder ? 'btn-success' : 'btn-secondary')}
                disabled={running}
                onClick={() => void chooseOutputFolder()}
              >
                {batch.outputFolder ? 'Change Output Folder' : 'Select Output Folder'}
              </button>
              {batch.outputFolder && (
                <>
                  <span class="save-to-folder truncate" title={batch.outputFolder}>
                    {batch.outputFolder}
                  </span>
                  <button type="button" class="link-button" onClick={() => openOutput(batch.outputFolder!)}>
                    Open
                  </button>
                </>
              )}
            </div>
            <label class="radio-row">
              <input
                type="radio"
                name="batch-destination"
                checked={batch.destination === 'source'}
                disabled={running}
                onChange={() => batch.setDestination('source')}
              />
              <span>Save next to each original</span>
            </label>
            <p class="hint batch-indent">Each new file lands in the same folder as the image it came from.</p>
          </div>
          <hr class="rule" />
          <button type="button" class="batch-more-toggle" aria-expanded={moreOpen} onClick={() => setMoreOpen(!moreOpen)}>
            <ChevronDown class={clsx('chevron', moreOpen && 'chevron-open')} aria-hidden="true" />
            File names &amp; more options
          </button>
          {!moreOpen && summaryLine && <p class="hint">{summaryLine}</p>}
          {!moreOpen && problem && (
            <p class="field-problem" role="alert">{`File names: ${problem}`}</p>
          )}
          {moreOpen && (
            <div class="batch-more">
              <NamingEditor
                rule={batch.naming}
                onChange={batch.setNaming}
                disabled={running}
                problem={problem}
                example={example}
                label="File names:"
              />
              <label class={clsx('check-row', !structurePossible && 'check-row-greyed')}>
                <input
                  type="checkbox"
                  checked={batch.keepStructure && structurePossible}
                  disabled={!structurePossible || running}
                  onChange={(e) => batch.setKeepStructure((e.currentTarget as HTMLInputElement).checked)}
                />
                <span>
                  <span class="check-label">Keep folder structure</span>
                  <span class="hint check-line">{structureLine}</span>
                </span>
              </label>
              <label class="check-row">
                <input
                  type="checkbox"
                  checked={options.preserveFileDate === true}
                  disabled={running}
                  onChange={(e) => useConversionStore.getState().setOptions({ preserveFileDate: (e.currentTarget as HTMLInputElement).checked })}
                />
                <span>
                  <span class="check-label">Keep the original files' dates</span>
                  <span class="hint check-line">Each new file gets its original's “date modified”, so photos still sort by when they were taken.</span>
                </span>
              </label>
              <label class="check-row">
                <input
                  type="checkbox"
                  checked={batch.trashOriginals}
                  disabled={running}
                  onChange={(e) => batch.setTrashOriginals((e.currentTarget as HTMLInputElement).checked)}
                />
                <span>
                  <span class="check-label">{`Move originals to the ${trashName()} after converting`}</span>
                  <span class="hint check-line">
                    {`Off unless you tick it. You are asked to confirm before every run, only files that converted successfully are moved, and they can be restored from the ${trashName()}.`}
                  </span>
                </span>
              </label>
            </div>
          )}
        </div>

        <div class="batch-settings-row">
          <span class="label">Settings:</span>
          <span class="batch-settings-summary">{describeOptions(options)}</span>
          <button type="button" class="btn btn-secondary btn-small" disabled={running} onClick={() => setSettingsOpen(true)}>
            <SlidersHorizontal aria-hidden="true" /> Edit settings
          </button>
        </div>
        <ConflictPicker value={batch.onConflict} onChange={batch.setOnConflict} disabled={running} />

        {batch.files.length > 0 && (
          <div class="batch-counts">
            <span>{`Total: ${counts.total}`}</span>
            <span class="text-success">{`Completed: ${counts.completed}`}</span>
            {counts.error > 0 && <span class="text-error">{`Errors: ${counts.error}`}</span>}
            {counts.skipped > 0 && <span class="batch-row-muted">{`Skipped: ${counts.skipped}`}</span>}
          </div>
        )}
        {running && (
          <RunProgressPanel
            progress={batch.progress}
            pauseState={batch.pauseState}
            cancelling={batch.isCancelling}
            onPause={() => void batch.pause()}
            onResume={() => void batch.resume()}
            onCancel={() => void batch.cancel()}
            cancelLabel="Cancel batch conversion"
            progressLabel="Batch progress"
          />
        )}
        {batch.notice && (
          <MessageBox tone={batch.notice.tone} onDismiss={() => batch.setNotice(null)}>
            {batch.notice.message}
          </MessageBox>
        )}
      </div>

      <div class="batch-list-area">
        {busyReading && batch.files.length === 0 ? (
          <div class="batch-loading">
            <LoaderCircle class="spin batch-loading-icon" aria-hidden="true" />
            <p>Loading images...</p>
          </div>
        ) : batch.files.length === 0 ? (
          <div class={clsx('batch-empty', dragging && 'batch-empty-dragging')}>
            <Layers class="batch-empty-icon" aria-hidden="true" />
            <p class="batch-empty-title">BATCH CONVERSION</p>
            <p>
              {dragging
                ? 'Drop to add files or a folder to the batch.'
                : 'Drop a folder or several image files here, or use the buttons above. The files are converted side by side to finish sooner.'}
            </p>
            <p class="hint">{SUPPORTED_FORMATS_TEXT}</p>
          </div>
        ) : (
          <>
            {batch.summary && !running && <RunSummaryCard summary={batch.summary} hasRows onDismiss={batch.dismissSummary} />}
            <ul class={clsx('batch-list', dragging && 'batch-list-dragging')}>
              {batch.files.map((row, i) => (
                <BatchRow
                  key={row.path}
                  row={row}
                  first={i === 0}
                  last={i === batch.files.length - 1}
                  running={running}
                  inRun={running && batch.runKeys.has(pathKey(row.path))}
                  onMove={(direction) => {
                    batch.moveFile(row.path, direction);
                    setFocusAfterMove({ path: row.path, direction });
                  }}
                  onRetry={() => batch.retryFile(row.path)}
                  onRemove={() => batch.removeFile(row.path)}
                />
              ))}
            </ul>
          </>
        )}
      </div>

      {settingsOpen && (
        <ModalFrame labelledBy="batch-settings-title" closeOnBackdrop onClose={() => setSettingsOpen(false)} class="batch-settings-dialog">
          <div class="dialog-head">
            <h2 id="batch-settings-title" class="dialog-title">
              BATCH SETTINGS
            </h2>
            <button type="button" class="btn-icon" aria-label="Close batch settings" onClick={() => setSettingsOpen(false)}>
              <X aria-hidden="true" />
            </button>
          </div>
          <div class="dialog-body">
            <p>These are the same settings the Convert view uses — a change here applies there too.</p>
            <OptionsPanel options={options} onChange={(partial) => useConversionStore.getState().setOptions(partial)} />
            <button type="button" class="btn btn-primary" onClick={() => setSettingsOpen(false)}>
              DONE
            </button>
          </div>
        </ModalFrame>
      )}
      <ConfirmDialog
        open={!!batch.trashPrompt}
        tone="danger"
        title={`Move originals to the ${trashName()}?`}
        message={trashMessage(batch.trashPrompt?.count ?? 0)}
        confirmText="Convert and move originals"
        cancelText="Don't start"
        onConfirm={batch.confirmTrash}
        onCancel={batch.cancelTrashPrompt}
      />
    </div>
  );
}
