// One source picture to many sizes in one run: the size list with its checks, then one
// request to convert_multisize, which decodes the source once.
import clsx from 'clsx';
import { FolderOpen, LoaderCircle, Plus, RotateCcw, Square, Trash2 } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { converterApi } from '../../bridge/commands';
import { friendlyError, isCancelledError } from '../../bridge/errors';
import { fileNameOf, formatBytes } from '../../bridge/format';
import type { MultiSizeSummary, OnConflict, OutputFormat } from '../../bridge/types';
import { ConfirmDialog } from '../../controls/ConfirmDialog';
import { ConflictPicker } from '../../controls/ConflictPicker';
import { NumberField } from '../../controls/NumberField';
import { notifyCompletion } from '../../notify/notify';
import { useHistoryStore } from '../../store/history';
import { cancelRunningConversion, countConversion } from '../../store/inFlight';
import { useUIStore } from '../../store/ui';
import { useUniqueId } from '../../lib/uniqueId';
import { FolderChoice } from '../common/FolderChoice';
import { FormatAndQuality } from '../common/FormatButtons';
import { hasQualitySetting } from '../common/formats';
import { pickFolder, pickSourceImage } from '../common/pickers';
import { multiSizeHistoryEntry, multiSizeNotificationBody, multiSizeResults, sizesWord } from './results';
import { checkSizes, MAX_CUSTOM, multiSizeOptions, SIDE_MAX, sizeSpecs, useSizesStore, type SizeEntry } from './sizes';
import '../common/views.css';

export function MultiSizeView() {
  const sizes = useSizesStore((s) => s.sizes);
  const [source, setSource] = useState<string | null>(null);
  const [outputDir, setOutputDir] = useState<string | null>(null);
  const [subfolderPerSize, setSubfolderPerSize] = useState(false);
  const [format, setFormat] = useState<OutputFormat>('avif');
  const [quality, setQuality] = useState(80);
  const [onConflict, setOnConflict] = useState<OnConflict>('rename');
  const [generating, setGenerating] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  const [summary, setSummary] = useState<MultiSizeSummary | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [confirmReset, setConfirmReset] = useState(false);

  const problems = checkSizes(sizes);
  const ticked = sizes.filter((r) => r.enabled).length;
  const hasProblems = problems.size > 0;
  const ready = !!source && !!outputDir && ticked > 0;

  const generate = async () => {
    if (!source || !outputDir || ticked === 0 || hasProblems) return;
    setGenerating(true);
    setCancelling(false);
    setCancelled(false);
    setSummary(null);
    setError(null);
    const startedAt = Date.now();
    try {
      const reply = await countConversion(() =>
        converterApi.convertMultisize({
          inputPath: source,
          outputDir,
          options: multiSizeOptions(format, quality),
          sizes: sizeSpecs(sizes, format),
          onConflict,
          subfolderPerSize,
        }),
      );
      setSummary(reply);
      const wasCancelled = reply?.cancelled === true;
      setCancelled(wasCancelled);
      const results = multiSizeResults(reply);
      if (!wasCancelled) {
        void notifyCompletion({
          title: 'Multi-size export finished',
          body: multiSizeNotificationBody(results.successes.length, results.failures.length),
        });
      }
      if (results.successes.length > 0) {
        useUIStore.getState().addSessionStats(Math.max(0, results.originalSize - results.newTotal), results.successes.length);
      }
      const entry = multiSizeHistoryEntry(source, outputDir, format, results, Date.now() - startedAt);
      if (entry) useHistoryStore.getState().addEntry(entry);
    } catch (failure) {
      if (isCancelledError(failure)) setCancelled(true);
      else {
        console.error('Multi-size convert failed:', failure);
        setError(friendlyError(failure));
      }
    } finally {
      setGenerating(false);
      setCancelling(false);
    }
  };

  const cancel = async () => {
    setCancelling(true);
    await cancelRunningConversion();
  };

  const openFolder = async () => {
    if (!outputDir) return;
    try {
      await converterApi.openPath(outputDir);
    } catch (failure) {
      setError(`Couldn't open the output folder: ${friendlyError(failure)}`);
    }
  };

  const results = summary ? multiSizeResults(summary) : null;
  const customCount = sizes.filter((r) => !r.builtin).length;

  return (
    <div class="screen">
      <div class="screen-top stack">
        <header class="screen-header">
          <div>
            <h2 class="view-heading">MULTI-SIZE EXPORT</h2>
            <p class="screen-lead">{`One source → ${ticked} ${ticked === 1 ? 'output' : 'outputs'}, decoded once.`}</p>
          </div>
        </header>
        <FolderChoice
          label={source ? 'Change Source' : 'Select Source'}
          path={source}
          chosen={false}
          disabled={generating}
          onClick={async () => {
            const picked = await pickSourceImage('Select source image');
            if (picked.error) setError(picked.error);
            if (picked.path) {
              setSource(picked.path);
              setSummary(null);
              setCancelled(false);
              setError(null);
            }
          }}
        />
        <FolderChoice
          label={outputDir ? 'Change Output' : 'Select Output Folder'}
          path={outputDir}
          chosen={!!outputDir}
          disabled={generating}
          onClick={async () => {
            const picked = await pickFolder('Select output folder');
            if (picked.error) setError(picked.error);
            if (picked.path) setOutputDir(picked.path);
          }}
        />
        <FormatAndQuality format={format} quality={quality} onFormat={setFormat} onQuality={setQuality} disabled={generating} />
        <ConflictPicker value={onConflict} onChange={setOnConflict} disabled={generating} />
        <label class="check check-top">
          <input
            type="checkbox"
            checked={subfolderPerSize}
            disabled={generating}
            onChange={(e) => setSubfolderPerSize(e.currentTarget.checked)}
          />
          <span>
            <span class="semibold">Put each size in its own folder</span>
            <span class="hint block">Off: every size is saved side by side in the output folder, told apart by its suffix.</span>
          </span>
        </label>
        {ready && !generating && (
          <div>
            <button type="button" class="btn btn-action" disabled={hasProblems} onClick={() => void generate()}>
              {`Generate ${ticked} ${ticked === 1 ? 'Size' : 'Sizes'}`}
            </button>
          </div>
        )}
        {hasProblems && !generating && (
          <p class="alert" role="alert">
            Fix the sizes marked in red below before generating.
          </p>
        )}
        {generating && (
          <div class="row box" role="status">
            <LoaderCircle class="spin" aria-hidden="true" />
            <span class="grow">Generating sizes…</span>
            <button
              type="button"
              class="btn btn-stop btn-small"
              aria-label="Cancel generating sizes"
              disabled={cancelling}
              onClick={() => void cancel()}
            >
              <Square aria-hidden="true" />
              {cancelling ? 'Cancelling…' : 'Cancel'}
            </button>
          </div>
        )}
        {error && (
          <p class="alert" role="alert">
            {error}
          </p>
        )}
        {cancelled && !generating && (
          <p class="box">
            {`Cancelled${
              results && results.successes.length > 0
                ? results.successes.length === 1
                  ? ' — 1 size was already finished.'
                  : ` — ${results.successes.length} sizes were already finished.`
                : '.'
            }`}
          </p>
        )}
        {results && !generating && <Results results={results} onOpen={() => void openFolder()} />}
      </div>
      <section class="screen-fill stack" aria-label="Sizes">
        <div class="row wrap">
          <h2 class="section-title grow">SIZES</h2>
          <button
            type="button"
            class="btn btn-secondary btn-small"
            disabled={generating || customCount >= MAX_CUSTOM}
            onClick={() => useSizesStore.getState().addCustom()}
          >
            <Plus aria-hidden="true" />
            Add Custom
          </button>
          <button type="button" class="btn btn-secondary btn-small" disabled={generating} onClick={() => setConfirmReset(true)}>
            <RotateCcw aria-hidden="true" />
            Reset to built-ins
          </button>
        </div>
        <p class="hint">
          Your custom sizes and ticks are remembered for next time. A size larger than the source is saved at the source's own
          size, never enlarged.
        </p>
        <ul class="size-entries">
          {sizes.map((row, at) => (
            <SizeCard
              key={row.id}
              row={row}
              problems={problems.get(at) ?? []}
              showQuality={hasQualitySetting(format)}
              viewQuality={quality}
              disabled={generating}
            />
          ))}
        </ul>
      </section>
      <ConfirmDialog
        open={confirmReset}
        title="Reset to the built-in sizes?"
        message="Removes your custom sizes and puts the built-in sizes back the way they came (ticks and per-size quality included). The source image and output folder stay selected. This can't be undone."
        confirmText="Reset"
        tone="danger"
        onConfirm={() => {
          useSizesStore.getState().resetToBuiltins();
          setConfirmReset(false);
        }}
        onCancel={() => setConfirmReset(false)}
      />
    </div>
  );
}

function Results({ results, onOpen }: { results: ReturnType<typeof multiSizeResults>; onOpen: () => void }) {
  const { successes, failures, skipped, warnings } = results;
  return (
    <section class="box stack" aria-label="Results">
      {successes.length > 0 && (
        <>
          <div class="row wrap">
            <p class="semibold grow">
              {`${successes.length} ${sizesWord(successes.length)} generated — ${formatBytes(results.newTotal)} in total (the original is ${formatBytes(results.originalSize)})`}
            </p>
            <button type="button" class="btn btn-secondary btn-small" onClick={onOpen}>
              <FolderOpen aria-hidden="true" />
              Open folder
            </button>
          </div>
          <ul class="report-list">
            {successes.map((r) => (
              <li key={r.outputPath} title={r.outputPath}>
                {`${fileNameOf(r.outputPath)} — ${r.width}×${r.height}, ${formatBytes(r.newSize)}`}
              </li>
            ))}
          </ul>
        </>
      )}
      {warnings.map((w) => (
        <p key={w} class="text-warning">
          {w}
        </p>
      ))}
      {failures.length > 0 && (
        <div>
          <p class="semibold text-error">{`${failures.length} ${sizesWord(failures.length)} failed:`}</p>
          <ul class="report-list">
            {failures.map((f, i) => (
              <li key={i}>{`${f.path} — ${friendlyError(f.error)}`}</li>
            ))}
          </ul>
        </div>
      )}
      {skipped.length > 0 && (
        <div>
          <p class="semibold">{`${skipped.length} ${sizesWord(skipped.length)} skipped:`}</p>
          <ul class="report-list">
            {skipped.map((s, i) => (
              <li key={i}>{`${fileNameOf(s.path)} — ${s.reason}`}</li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}

function builtinLine(row: SizeEntry): string {
  if (row.width === null) return 'Source dimensions';
  if (row.height === null) return `${row.width}w (aspect-locked)`;
  return `${row.width}×${row.height}${row.mode === 'cover' ? ' (cropped to fill)' : ''}`;
}

function SizeCard(props: { row: SizeEntry; problems: string[]; showQuality: boolean; viewQuality: number; disabled: boolean }) {
  const { row, problems, disabled } = props;
  const id = useUniqueId();
  const store = useSizesStore.getState();
  const update = (patch: Partial<SizeEntry>) => store.update(row.id, patch);
  return (
    <li class={clsx('size-entry', problems.length > 0 && 'size-entry-problem', !row.enabled && 'size-entry-off')}>
      <div class="row">
        <label class="check grow">
          <input
            type="checkbox"
            checked={row.enabled}
            disabled={disabled}
            aria-label={`Enable ${row.name}`}
            onChange={() => store.toggle(row.id)}
          />
          <span class="semibold">{row.name}</span>
        </label>
        {!row.builtin && (
          <button type="button" class="btn-icon" aria-label={`Remove ${row.name}`} disabled={disabled} onClick={() => store.remove(row.id)}>
            <Trash2 aria-hidden="true" />
          </button>
        )}
      </div>
      {row.builtin ? (
        <p class="hint">{builtinLine(row)}</p>
      ) : (
        <div class="size-fields">
          <label class="field">
            <span class="label">Name</span>
            <input
              class="input"
              maxLength={40}
              value={row.name}
              disabled={disabled}
              onInput={(e) => update({ name: e.currentTarget.value })}
              onBlur={(e) => e.currentTarget.value.trim() === '' && update({ name: 'Custom' })}
            />
          </label>
          <label class="field">
            <span class="label">Width</span>
            <NumberField
              value={row.width}
              min={1}
              max={SIDE_MAX}
              placeholder="auto"
              disabled={disabled}
              label={`${row.name} width in pixels (leave empty for automatic)`}
              onChange={(width) => update({ width })}
              onClear={() => update({ width: null })}
            />
          </label>
          <label class="field">
            <span class="label">Height</span>
            <NumberField
              value={row.height}
              min={1}
              max={SIDE_MAX}
              placeholder="auto"
              disabled={disabled}
              label={`${row.name} height in pixels (leave empty for automatic)`}
              onChange={(height) => update({ height })}
              onClear={() => update({ height: null })}
            />
          </label>
          {row.width !== null && row.height !== null && (
            <label class="field">
              <span class="label">When the shape differs</span>
              <select
                class="select"
                value={row.mode}
                disabled={disabled}
                onChange={(e) => update({ mode: e.currentTarget.value === 'cover' ? 'cover' : 'fit' })}
              >
                <option value="fit">Fit inside (nothing cut off)</option>
                <option value="cover">Crop to fill exactly</option>
              </select>
            </label>
          )}
          <label class="field">
            <span class="label">Suffix</span>
            <input
              class="input"
              maxLength={40}
              value={row.suffix}
              disabled={disabled}
              onInput={(e) => update({ suffix: e.currentTarget.value })}
            />
          </label>
        </div>
      )}
      {props.showQuality && (
        <label class="field" for={`${id}-q`}>
          <span class="label">Quality for this size</span>
          <NumberField
            id={`${id}-q`}
            value={row.quality}
            min={1}
            max={100}
            placeholder={`${props.viewQuality} (same as above)`}
            disabled={disabled}
            label={`Quality for ${row.name} (leave empty to use the quality above)`}
            onChange={(quality) => update({ quality })}
            onClear={() => update({ quality: null })}
          />
        </label>
      )}
      {problems.map((p) => (
        <p key={p} class="text-error">
          {p}
        </p>
      ))}
    </li>
  );
}
