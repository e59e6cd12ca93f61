// The Presets view: built-in and own presets, applied to the Convert screen, saved from it,
// deleted, and exported to or imported from a presets file.
import clsx from 'clsx';
import { Bookmark, Check, CircleCheck, Download, Globe, Image as ImageIcon, LoaderCircle, Plus, Save, Trash2, Upload, X, Zap } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { settingsApi, integrationApi } from '../../bridge/commands';
import { friendlyError } from '../../bridge/errors';
import { openDialog, saveDialog } from '../../bridge/host';
import type { ConversionPreset } from '../../bridge/types';
import { ConfirmDialog } from '../../controls/ConfirmDialog';
import { MessageBox } from '../../controls/MessageBox';
import { capsOf, normalizeOptions, qualityInEffect } from '../../rules/options';
import { baseName } from '../../rules/paths';
import { ModalFrame } from '../../shell/ModalFrame';
import { useConversionStore } from '../../store/conversion';
import { useUIStore } from '../../store/ui';
import {
  DEFAULT_DESCRIPTION,
  importResultMessage,
  nameClash,
  planImport,
  plural,
  PRESET_DESCRIPTION_LIMIT,
  PRESET_NAME_LIMIT,
  presetFileName,
  presetFileText,
  PRESETS_FILTER,
  type ImportPlan,
  type Skipped,
} from './presetFile';
import './presets.css';

const APPLIED_MS = 500;

interface ResultNotice {
  tone: 'success' | 'info';
  message: string;
  skipped: Skipped[];
}

export function PresetsView() {
  const currentView = useUIStore((s) => s.currentView);
  const [presets, setPresets] = useState<ConversionPreset[]>([]);
  const [loading, setLoading] = useState(false);
  const [applied, setApplied] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [toDelete, setToDelete] = useState<ConversionPreset | null>(null);
  const [pending, setPending] = useState<{ fileName: string; plan: ImportPlan } | null>(null);
  const [importing, setImporting] = useState(false);
  const [notice, setNotice] = useState<ResultNotice | null>(null);
  const listRef = useRef(presets);
  listRef.current = presets;

  const load = async (): Promise<ConversionPreset[] | null> => {
    setLoading(true);
    try {
      const list = await settingsApi.getPresets();
      const kept = Array.isArray(list) ? list : [];
      setPresets(kept);
      return kept;
    } catch (failure) {
      console.error('Failed to load presets:', failure);
      setError(`Couldn't load your presets: ${friendlyError(failure)}`);
      return null;
    } finally {
      setLoading(false);
    }
  };

  const shownOnce = useRef(false);
  useEffect(() => {
    if (currentView !== 'presets' || shownOnce.current) return;
    shownOnce.current = true;
    void load();
  }, [currentView]);

  const builtins = presets.filter((p) => p.isBuiltin);
  const own = presets.filter((p) => !p.isBuiltin);

  const apply = (preset: ConversionPreset) => {
    useConversionStore.getState().setOptions(preset.options);
    setApplied(preset.name);
    setTimeout(() => {
      useUIStore.getState().setCurrentView('convert');
      setApplied(null);
    }, APPLIED_MS);
  };

  const remove = async (preset: ConversionPreset) => {
    setToDelete(null);
    setError(null);
    try {
      await settingsApi.deletePreset(preset.name);
    } catch (failure) {
      console.error('Failed to delete preset:', failure);
      setError(`Couldn't delete "${preset.name}": ${friendlyError(failure)}`);
    }
    await load();
  };

  const exportPresets = async () => {
    setError(null);
    setNotice(null);
    try {
      const path = await saveDialog({ title: 'Export presets', defaultPath: presetFileName(), filters: [PRESETS_FILTER] });
      if (!path) return;
      const written = await integrationApi.writeExportFile(path, presetFileText(own));
      setNotice({ tone: 'success', message: `Exported ${plural(own.length, 'preset')} to ${written ?? path}`, skipped: [] });
    } catch (failure) {
      console.error('Preset export failed:', failure);
      setError(`Couldn't export your presets: ${friendlyError(failure)}`);
    }
  };

  const importPresets = async () => {
    setError(null);
    setNotice(null);
    let path: string | null = null;
    try {
      const chosen = await openDialog({ title: 'Import presets', multiple: false, filters: [PRESETS_FILTER] });
      path = typeof chosen === 'string' ? chosen : Array.isArray(chosen) && chosen.length === 1 ? chosen[0] : null;
      if (!path) return;
      const text = await integrationApi.readImportFile(path);
      const list = (await load()) ?? listRef.current;
      const result = planImport(text, list);
      if (!result.ok) setError(result.message);
      else setPending({ fileName: baseName(path), plan: result.plan });
    } catch (failure) {
      console.error('Preset import failed:', failure);
      setError(`Couldn't read the preset file: ${friendlyError(failure)}`);
    }
  };

  const confirmImport = async () => {
    if (!pending) return;
    setImporting(true);
    let added = 0;
    let replaced = 0;
    const skipped = [...pending.plan.skipped];
    const save = async (preset: ConversionPreset, count: () => void) => {
      try {
        await settingsApi.savePreset(preset);
        count();
      } catch (failure) {
        skipped.push({ name: preset.name, reason: `it couldn't be saved (${friendlyError(failure) || 'unknown reason'})` });
      }
    };
    for (const preset of pending.plan.toAdd) await save(preset, () => added++);
    for (const preset of pending.plan.toReplace) await save(preset, () => replaced++);
    setImporting(false);
    setPending(null);
    await load();
    setNotice({
      tone: added + replaced > 0 ? 'success' : 'info',
      message: importResultMessage(added, replaced, skipped.length),
      skipped,
    });
  };

  return (
    <div class="presets-view">
      <div class="presets-heading-row">
        <h2 class="view-heading">CONVERSION PRESETS</h2>
        <div class="presets-actions">
          <button type="button" class="btn btn-secondary btn-small" aria-label="Import presets from a file" onClick={() => void importPresets()}>
            <Upload aria-hidden="true" /> Import
          </button>
          <button
            type="button"
            class="btn btn-secondary btn-small"
            aria-label="Export your presets to a file"
            title={own.length === 0 ? 'You have no presets of your own to export yet' : 'Save all your own presets to a file'}
            disabled={loading || own.length === 0}
            onClick={() => void exportPresets()}
          >
            <Download aria-hidden="true" /> Export
          </button>
          <button type="button" class="btn btn-primary btn-small" aria-label="Save current settings as a new preset" onClick={() => setCreating(true)}>
            <Plus aria-hidden="true" /> New Preset
          </button>
        </div>
      </div>
      <p class="presets-intro">
        Press Apply on a preset to load its settings into the Convert screen. Export saves your own presets to a file you can
        keep as a backup or import on another computer.
      </p>

      {notice && (
        <div class={clsx('presets-notice', notice.tone === 'success' ? 'presets-notice-success' : 'presets-notice-info')} role="status">
          <div class="presets-notice-head">
            <CircleCheck aria-hidden="true" />
            <strong class="notice-message">{notice.message}</strong>
            <button type="button" class="btn-icon" aria-label="Dismiss message" onClick={() => setNotice(null)}>
              <X aria-hidden="true" />
            </button>
          </div>
          {notice.skipped.length > 0 && (
            <ul class="presets-skipped">
              {notice.skipped.map((s, i) => (
                <li key={i}>
                  <strong>{`Skipped “${s.name}”:`}</strong> {`${s.reason}.`}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {error && (
        <MessageBox tone="error" onDismiss={() => setError(null)}>
          {error}
        </MessageBox>
      )}

      {loading ? (
        <div class="presets-loading">
          <LoaderCircle class="spin" aria-hidden="true" />
        </div>
      ) : (
        <div class="presets-lists">
          <section>
            <h3 class="options-heading">BUILT-IN PRESETS</h3>
            <div class="presets-grid">
              {builtins.map((p) => (
                <PresetCard key={p.name} preset={p} applied={applied === p.name} onApply={() => apply(p)} />
              ))}
            </div>
          </section>
          <section>
            <h3 class="options-heading">
              YOUR PRESETS <span class="presets-count">{`${own.length} saved`}</span>
            </h3>
            {own.length === 0 ? (
              <div class="presets-none">
                <Bookmark aria-hidden="true" />
                <p>
                  No custom presets yet — click <strong>New Preset</strong> to save the current options, or <strong>Import</strong>{' '}
                  to load presets from a file.
                </p>
              </div>
            ) : (
              <div class="presets-grid">
                {own.map((p) => (
                  <PresetCard key={p.name} preset={p} applied={applied === p.name} onApply={() => apply(p)} onDelete={() => setToDelete(p)} />
                ))}
              </div>
            )}
          </section>
        </div>
      )}

      {creating && (
        <NewPresetDialog
          presets={presets}
          onClose={() => setCreating(false)}
          onSaved={() => {
            setCreating(false);
            void load();
          }}
        />
      )}
      <ConfirmDialog
        open={!!toDelete}
        tone="danger"
        title="Delete preset?"
        message={`Delete the preset "${toDelete?.name ?? ''}"? This can't be undone.`}
        confirmText="Delete"
        onConfirm={() => toDelete && void remove(toDelete)}
        onCancel={() => setToDelete(null)}
      />
      {pending && (
        <ImportDialog
          fileName={pending.fileName}
          plan={pending.plan}
          importing={importing}
          onCancel={() => !importing && setPending(null)}
          onConfirm={() => void confirmImport()}
        />
      )}
    </div>
  );
}

function PresetCard({ preset, applied, onApply, onDelete }: { preset: ConversionPreset; applied: boolean; onApply: () => void; onDelete?: () => void }) {
  const format = preset.options?.format;
  const Icon = format === 'avif' ? Zap : format === 'webp' ? Globe : ImageIcon;
  const lossless = format === 'png' || (format === 'webp' && preset.options.lossless);
  return (
    <article class={clsx('preset-card', applied && 'preset-card-applied')}>
      <div class="preset-card-head">
        {applied ? (
          <>
            <Check aria-hidden="true" /> <strong>Applied!</strong>
          </>
        ) : (
          <Icon aria-hidden="true" />
        )}
        <h4 class="preset-name">{preset.name}</h4>
      </div>
      <p class="preset-description">{preset.description}</p>
      <div class="preset-badges">
        <span class="badge">{String(format ?? '').toUpperCase()}</span>
        {lossless ? (
          <span class="badge">LOSSLESS</span>
        ) : (
          capsOf(format).quality && qualityInEffect(preset.options) && <span class="badge">{`Q${preset.options.quality}`}</span>
        )}
      </div>
      <div class="preset-buttons">
        <button type="button" class="btn btn-primary btn-small" onClick={onApply}>
          Apply
        </button>
        {onDelete && (
          <button type="button" class="btn-icon" aria-label={`Delete preset ${preset.name}`} onClick={onDelete}>
            <Trash2 aria-hidden="true" />
          </button>
        )}
      </div>
    </article>
  );
}

function NewPresetDialog({ presets, onClose, onSaved }: { presets: ConversionPreset[]; onClose: () => void; onSaved: () => void }) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const clash = nameClash(name, presets);
  const canSave = !saving && name.trim() !== '' && clash !== 'builtin';

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    try {
      await settingsApi.savePreset({
        name: name.trim(),
        description: description.trim() || DEFAULT_DESCRIPTION,
        options: normalizeOptions(useConversionStore.getState().options),
        isBuiltin: false,
      });
      setName('');
      setDescription('');
      onSaved();
    } catch (failure) {
      console.error('Failed to save preset:', failure);
      setError(`Couldn't save the preset: ${friendlyError(failure)}`);
    } finally {
      setSaving(false);
    }
  };
  const close = () => {
    if (!saving) onClose();
  };

  return (
    <ModalFrame labelledBy="new-preset-title" onClose={close} initialFocus={nameRef} class="preset-dialog">
      <div class="dialog-head">
        <h2 id="new-preset-title" class="dialog-title">
          SAVE PRESET
        </h2>
      </div>
      <form
        class="dialog-body"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label class="label" for="new-preset-name">
          NAME
        </label>
        <input
          ref={nameRef}
          id="new-preset-name"
          class={clsx('input', clash === 'builtin' && 'input-invalid')}
          maxLength={PRESET_NAME_LIMIT}
          value={name}
          aria-invalid={clash === 'builtin' ? 'true' : undefined}
          onInput={(e) => setName((e.currentTarget as HTMLInputElement).value)}
        />
        {clash === 'builtin' && (
          <p class="field-problem" role="alert">
            A built-in preset already has this name. Pick a different one.
          </p>
        )}
        {clash === 'custom' && <p class="hint">You already have a preset with this name — saving will replace it.</p>}
        <label class="label" for="new-preset-description">
          DESCRIPTION
        </label>
        <input
          id="new-preset-description"
          class="input"
          maxLength={PRESET_DESCRIPTION_LIMIT}
          placeholder="What's this preset good for?"
          value={description}
          onInput={(e) => setDescription((e.currentTarget as HTMLInputElement).value)}
        />
        {error && (
          <p class="presets-error" role="alert">
            {error}
          </p>
        )}
        <div class="dialog-actions">
          <button type="button" class="btn btn-secondary" onClick={close}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={!canSave}>
            {saving ? <LoaderCircle class="spin" aria-hidden="true" /> : <Save aria-hidden="true" />} SAVE
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}

function ImportDialog(props: { fileName: string; plan: ImportPlan; importing: boolean; onCancel: () => void; onConfirm: () => void }) {
  const { plan, importing } = props;
  const cancelRef = useRef<HTMLButtonElement>(null);
  const n = plan.toAdd.length + plan.toReplace.length;
  return (
    <ModalFrame labelledBy="import-presets-title" onClose={props.onCancel} initialFocus={cancelRef} class="preset-dialog">
      <div class="dialog-head">
        <h2 id="import-presets-title" class="dialog-title">
          IMPORT PRESETS
        </h2>
      </div>
      <div class="dialog-body">
        <p>{`From ${props.fileName}:`}</p>
        {plan.toAdd.length > 0 && (
          <div>
            <p>{`${plural(plan.toAdd.length, 'new preset')} will be added`}</p>
            <ul class="presets-plan-list">
              {plan.toAdd.map((p) => (
                <li key={p.name}>{p.name}</li>
              ))}
            </ul>
          </div>
        )}
        {plan.toReplace.length > 0 && (
          <div>
            <p>{`${plan.toReplace.length} will replace a preset you already have with the same name`}</p>
            <ul class="presets-plan-list">
              {plan.toReplace.map((p) => (
                <li key={p.name}>{p.name}</li>
              ))}
            </ul>
          </div>
        )}
        {plan.skipped.length > 0 && (
          <div>
            <p>{`${plan.skipped.length} will be skipped`}</p>
            <ul class="presets-plan-list">
              {plan.skipped.map((s, i) => (
                <li key={i}>
                  <strong>{s.name}</strong>
                  {` — ${s.reason}.`}
                </li>
              ))}
            </ul>
          </div>
        )}
        {n === 0 && <p>Nothing in this file can be imported.</p>}
        <p class="hint">Built-in presets are never changed.</p>
        <div class="dialog-actions">
          <button ref={cancelRef} type="button" class="btn btn-secondary" disabled={importing} onClick={props.onCancel}>
            {n === 0 ? 'Close' : 'Cancel'}
          </button>
          {n > 0 && (
            <button type="button" class="btn btn-primary" disabled={importing} onClick={props.onConfirm}>
              {importing && <LoaderCircle class="spin" aria-hidden="true" />}
              {`Import ${plural(n, 'preset')}`}
            </button>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
