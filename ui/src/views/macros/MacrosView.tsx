// The macros: built-in and saved ones as cards, the editor, and runs on one picture (run_macro),
// several pictures or a folder (a batch through the macro batch runner).
import clsx from 'clsx';
import { Folder, FolderOpen, LoaderCircle, Pencil, Play, Plus, Trash2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { converterApi, settingsApi } from '../../bridge/commands';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import { describeSizeChange, formatBytes, formatDuration } from '../../bridge/format';
import { openDialog } from '../../bridge/host';
import type { ConversionResult, Macro } from '../../bridge/types';
import { ConfirmDialog } from '../../controls/ConfirmDialog';
import { MessageBox } from '../../controls/MessageBox';
import { RunProgressPanel } from '../../controls/RunProgressPanel';
import { notifyCompletion } from '../../notify/notify';
import { RunSummaryCard } from '../../report/RunSummaryCard';
import { baseName, IMAGES_FILTER, isSupportedImage } from '../../rules/paths';
import { macroBatchRequest, skippedFilesText } from '../../store/batch';
import { singleHistoryEntry, useHistoryStore } from '../../store/history';
import { cancelRunningConversion, countConversion } from '../../store/inFlight';
import { useUIStore } from '../../store/ui';
import { asList } from '../common/pickers';
import { MacroEditor } from './MacroEditor';
import { useMacroBatchRunner } from './macroBatchRunner';
import { macroChips, newMacro } from './macroRules';
import '../common/views.css';

export function MacrosView() {
  const { runner, status: batch } = useMacroBatchRunner();
  const [macros, setMacros] = useState<Macro[]>([]);
  const [loading, setLoading] = useState(true);
  const [editing, setEditing] = useState<{ macro: Macro; savedName: string | null } | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const [singleRunName, setSingleRunName] = useState<string | null>(null);
  const [singleCancelling, setSingleCancelling] = useState(false);
  const [singleCancelled, setSingleCancelled] = useState(false);
  const [singleResult, setSingleResult] = useState<ConversionResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [editorError, setEditorError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [includeSubfolders, setIncludeSubfolders] = useState(false);
  const [readingFolder, setReadingFolder] = useState(false);

  const busy = singleRunName !== null || batch.isRunning || readingFolder;

  const load = async () => {
    setLoading(true);
    try {
      const reply = await settingsApi.getMacros();
      setMacros(Array.isArray(reply) ? reply : []);
    } catch (failure) {
      console.error('Failed to load macros:', failure);
      setError(`Couldn't load your macros: ${friendlyError(failure)}`);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => void load(), []);

  const clearOutcome = () => {
    setSingleCancelling(false);
    setSingleCancelled(false);
    setError(null);
    setNotice(null);
    setSingleResult(null);
    runner.dismiss();
  };

  const runSingle = async (macro: Macro, path: string) => {
    clearOutcome();
    setSingleRunName(macro.name);
    try {
      const result = await countConversion(() => settingsApi.runMacro(macro.name, path));
      setSingleResult(result);
      void notifyCompletion({ title: `Macro "${macro.name}" finished`, body: `${baseName(result.outputPath)} is ready.` });
      useUIStore.getState().addSessionStats(Math.max(0, result.originalSize - result.newSize), 1);
      useHistoryStore.getState().addEntry(singleHistoryEntry(path, macro.options.format, result));
    } catch (failure) {
      if (isCancelledError(failure)) setSingleCancelled(true);
      else setError(friendlyError(failure));
    } finally {
      setSingleRunName(null);
      setSingleCancelling(false);
    }
  };

  const runBatch = async (macro: Macro, paths: string[]) => {
    clearOutcome();
    await runner.run(macroBatchRequest(macro, paths), macro.name, 'macro');
  };

  const pickAndRun = async (macro: Macro) => {
    let paths: string[];
    try {
      paths = asList(
        await openDialog({ title: `Select one or more images for "${macro.name}"`, multiple: true, filters: [IMAGES_FILTER] }),
      );
    } catch (failure) {
      setError(friendlyError(failure));
      return;
    }
    if (paths.length === 0) return;
    if (paths.length === 1) {
      await runSingle(macro, paths[0]);
      return;
    }
    const kept = paths.filter(isSupportedImage);
    if (kept.length === 0) {
      clearOutcome();
      setNotice('None of those files are images Korvane can convert.');
      return;
    }
    await runBatch(macro, kept);
    const dropped = paths.length - kept.length;
    if (dropped > 0) setNotice(skippedFilesText(dropped));
  };

  const folderRun = async (macro: Macro) => {
    const title = includeSubfolders
      ? `Select a folder for "${macro.name}" (its subfolders are included)`
      : `Select a folder for "${macro.name}"`;
    let folder: string | null;
    try {
      folder = asList(await openDialog({ title, directory: true, multiple: false }))[0] ?? null;
    } catch (failure) {
      setError(`Couldn't read that folder: ${friendlyError(failure)}`);
      return;
    }
    if (!folder) return;
    clearOutcome();
    setReadingFolder(true);
    let files: string[];
    let unsupported: number;
    try {
      const reply = await converterApi.scanFolder(folder, includeSubfolders);
      files = Array.isArray(reply?.files) ? reply.files.filter((f): f is string => typeof f === 'string' && f !== '') : [];
      unsupported = typeof reply?.unsupported === 'number' ? reply.unsupported : 0;
    } catch (failure) {
      setError(`Couldn't read that folder: ${friendlyError(failure)}`);
      return;
    } finally {
      setReadingFolder(false);
    }
    if (files.length === 0) {
      let text = `No images were found in \u201c${baseName(folder) || folder}\u201d.`;
      if (unsupported > 0) text += ` ${skippedFilesText(unsupported)}`;
      if (!includeSubfolders) text += ' Tick \u201cInclude subfolders\u201d to look inside its subfolders too.';
      setNotice(text);
      return;
    }
    await runBatch(macro, files);
    if (unsupported > 0) setNotice(skippedFilesText(unsupported));
  };

  const cancelSingle = async () => {
    setSingleCancelling(true);
    await cancelRunningConversion();
  };

  const openEditor = (macro: Macro, savedName: string | null) => {
    setEditorError(null);
    setError(null);
    setEditing({ macro, savedName });
  };

  const save = async (macro: Macro) => {
    setSaving(true);
    setEditorError(null);
    try {
      await settingsApi.saveMacro(macro);
      setEditing(null);
      await load();
    } catch (failure) {
      setEditorError(`Couldn't save the macro: ${friendlyError(failure)}`);
    } finally {
      setSaving(false);
    }
  };

  const confirmDelete = async () => {
    const name = pendingDelete;
    if (name === null) return;
    setPendingDelete(null);
    setError(null);
    try {
      await settingsApi.deleteMacro(name);
      await load();
    } catch (failure) {
      console.error('Failed to delete macro:', failure);
      setError(`Couldn't delete "${name}": ${friendlyError(failure)}`);
    }
  };

  const openFolder = async (path: string) => {
    try {
      await converterApi.openPath(path);
    } catch (failure) {
      setError(`Couldn't open the folder: ${friendlyError(failure)}`);
    }
  };

  const shownError = error ?? batch.error;
  const builtinNames = macros.filter((m) => m.isBuiltin).map((m) => m.name);

  return (
    <div class="screen screen-scroll">
      <header class="screen-header">
        <div class="grow">
          <h2 class="view-heading">MACROS</h2>
          <p class="screen-lead">Saved named pipelines — pick one image, several, or a folder, and click Run.</p>
        </div>
        <label class="check">
          <input
            type="checkbox"
            checked={includeSubfolders}
            disabled={busy}
            onChange={(e) => setIncludeSubfolders(e.currentTarget.checked)}
          />
          Include subfolders
        </label>
        <button type="button" class="btn btn-primary" onClick={() => openEditor(newMacro(), null)}>
          <Plus aria-hidden="true" />
          New Macro
        </button>
      </header>

      {singleRunName !== null && (
        <div class="row box" role="status">
          <LoaderCircle class="spin" aria-hidden="true" />
          <span class="grow">{`Running \u201c${singleRunName}\u201d…`}</span>
          <button
            type="button"
            class="btn btn-stop btn-small"
            aria-label="Cancel the running macro"
            disabled={singleCancelling}
            onClick={() => void cancelSingle()}
          >
            {singleCancelling ? 'Cancelling…' : 'Cancel'}
          </button>
        </div>
      )}
      {readingFolder && (
        <p class="row" role="status">
          <LoaderCircle class="spin" aria-hidden="true" />
          Reading folder…
        </p>
      )}
      {batch.isRunning && (
        <RunProgressPanel
          title={`Running \u201c${batch.label}\u201d on ${batch.total} files`}
          progress={batch.progress}
          pauseState={batch.pauseState}
          cancelling={batch.isCancelling}
          onPause={() => void runner.pause()}
          onResume={() => void runner.resume()}
          onCancel={() => void runner.cancel()}
          cancelLabel="Cancel the running macro"
          progressLabel="Macro progress"
        />
      )}
      {!busy && (singleCancelled || batch.cancelled) && <p class="box">Cancelled.</p>}
      {!busy && batch.summary && <RunSummaryCard summary={batch.summary} onDismiss={() => runner.dismiss()} />}
      {!busy && notice && (
        <MessageBox tone="info" onDismiss={() => setNotice(null)}>
          {notice}
        </MessageBox>
      )}
      {singleResult && singleRunName === null && <SingleResult result={singleResult} onOpen={openFolder} />}
      {shownError && (
        <MessageBox
          tone="error"
          onDismiss={() => {
            setError(null);
            runner.dismiss();
          }}
        >
          {shownError}
        </MessageBox>
      )}

      {loading ? (
        <p class="row" role="status">
          <LoaderCircle class="spin" aria-label="Loading macros" />
        </p>
      ) : (
        <ul class="card-grid">
          {macros.map((macro) => (
            <MacroCard
              key={`${macro.isBuiltin ? 'b' : 's'}:${macro.name}`}
              macro={macro}
              running={macro.name === singleRunName || (batch.isRunning && macro.name === batch.label)}
              busy={busy}
              onRun={() => void pickAndRun(macro)}
              onFolder={() => void folderRun(macro)}
              onEdit={() => openEditor(structuredClone(macro), macro.name)}
              onDelete={() => setPendingDelete(macro.name)}
            />
          ))}
        </ul>
      )}

      {editing && (
        <MacroEditor
          initial={editing.macro}
          savedName={editing.savedName}
          builtinNames={builtinNames}
          saving={saving}
          error={editorError}
          onSave={(macro) => void save(macro)}
          onCancel={() => !saving && setEditing(null)}
        />
      )}
      <ConfirmDialog
        open={pendingDelete !== null}
        title="Delete macro?"
        message={`Delete "${pendingDelete ?? ''}"? This can't be undone (built-ins are not affected).`}
        confirmText="Delete"
        tone="danger"
        onConfirm={() => void confirmDelete()}
        onCancel={() => setPendingDelete(null)}
      />
    </div>
  );
}

function MacroCard(props: {
  macro: Macro;
  running: boolean;
  busy: boolean;
  onRun: () => void;
  onFolder: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const { macro, running, busy } = props;
  return (
    <li class="card">
      <div class="row">
        <h3 class="card-title grow">{macro.name}</h3>
        {macro.isBuiltin && <span class="badge">Built-in</span>}
      </div>
      {macro.description && <p class="card-text">{macro.description}</p>}
      <div class="chips">
        {macroChips(macro).map((chip) => (
          <span key={chip} class="chip">
            {chip}
          </span>
        ))}
      </div>
      <div class="row wrap">
        <button type="button" class="btn btn-primary btn-small" title="Pick one image or several" disabled={busy} onClick={props.onRun}>
          {running ? <LoaderCircle class="spin" aria-hidden="true" /> : <Play aria-hidden="true" />}
          Run
        </button>
        <button
          type="button"
          class="btn btn-secondary btn-small"
          title="Run on every image in a folder"
          aria-label={`Run ${macro.name} on a folder`}
          disabled={busy}
          onClick={props.onFolder}
        >
          <Folder aria-hidden="true" />
          Folder
        </button>
        {!macro.isBuiltin && (
          <>
            <button type="button" class="btn-icon" aria-label={`Edit ${macro.name}`} disabled={busy} onClick={props.onEdit}>
              <Pencil aria-hidden="true" />
            </button>
            <button type="button" class="btn-icon" aria-label={`Delete ${macro.name}`} disabled={busy} onClick={props.onDelete}>
              <Trash2 aria-hidden="true" />
            </button>
          </>
        )}
      </div>
    </li>
  );
}

function SingleResult({ result, onOpen }: { result: ConversionResult; onOpen: (path: string) => void }) {
  const change = describeSizeChange(result.originalSize, result.newSize);
  const warnings = Array.isArray(result.warnings) ? result.warnings : [];
  return (
    <section class={clsx('box', 'stack', change.kind === 'saved' && 'box-success')} role="status">
      <p class="semibold">{`Saved to ${result.outputPath}`}</p>
      <p>{`${formatBytes(result.originalSize)} → ${formatBytes(result.newSize)} · ${change.text} · ${formatDuration(result.durationMs)}`}</p>
      {warnings.map((w) => (
        <p key={w} class="text-warning">
          {w}
        </p>
      ))}
      <div>
        <button type="button" class="btn btn-secondary btn-small" onClick={() => onOpen(result.outputPath)}>
          <FolderOpen aria-hidden="true" />
          Open folder
        </button>
      </div>
    </section>
  );
}
