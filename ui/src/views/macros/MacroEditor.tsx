// The macro editor: name, description, options, suffix and output folder, checked as typed.
import { X } from 'lucide-preact';
import { useRef, useState } from 'preact/hooks';
import type { ConversionOptions, Macro } from '../../bridge/types';
import { OptionsPanel } from '../../controls/OptionsPanel';
import { ModalFrame } from '../../shell/ModalFrame';
import { useUniqueId } from '../../lib/uniqueId';
import { pickFolder } from '../common/pickers';
import { DESCRIPTION_MAX, editorChecks, macroToSave, NAME_MAX, SUFFIX_MAX } from './macroRules';

export interface MacroEditorProps {
  initial: Macro;
  savedName: string | null;
  builtinNames: readonly string[];
  saving: boolean;
  error: string | null;
  onSave: (macro: Macro) => void;
  onCancel: () => void;
}

export function MacroEditor({ initial, savedName, builtinNames, saving, error, onSave, onCancel }: MacroEditorProps) {
  const id = useUniqueId();
  const [macro, setMacro] = useState<Macro>(initial);
  const [folderError, setFolderError] = useState<string | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const checks = editorChecks(macro, builtinNames, saving);
  const patch = (p: Partial<Macro>) => setMacro((m) => ({ ...m, ...p }));
  const patchOptions = (p: Partial<ConversionOptions>) => setMacro((m) => ({ ...m, options: { ...m.options, ...p } }));

  const browse = async () => {
    const picked = await pickFolder('Default output folder for this macro (or leave blank for input dir)');
    if (picked.error) setFolderError(picked.error);
    if (picked.path) {
      patch({ outputDir: picked.path });
      setFolderError(null);
    }
  };

  return (
    <ModalFrame labelledBy={`${id}-title`} onClose={onCancel} initialFocus={nameRef} class="editor-dialog">
      <div class="dialog-head">
        <h2 id={`${id}-title`} class="dialog-title">
          {savedName ? `Edit "${savedName}"` : 'New Macro'}
        </h2>
        <button type="button" class="btn-icon" aria-label="Close editor" onClick={onCancel}>
          <X aria-hidden="true" />
        </button>
      </div>
      <form
        class="dialog-body"
        onSubmit={(e) => {
          e.preventDefault();
          if (checks.canSave) onSave(macroToSave(macro));
        }}
      >
        <label class="field">
          <span class="label">Name</span>
          <input
            ref={nameRef}
            class="input"
            placeholder="e.g. Web 1920"
            maxLength={NAME_MAX}
            value={macro.name}
            aria-invalid={checks.clash}
            onInput={(e) => patch({ name: e.currentTarget.value })}
          />
        </label>
        {checks.clash && (
          <p class="alert" role="alert">
            A built-in macro already has this name. Pick a different one.
          </p>
        )}
        <label class="field">
          <span class="label">Description</span>
          <input
            class="input"
            placeholder="What does this macro do?"
            maxLength={DESCRIPTION_MAX}
            value={macro.description}
            onInput={(e) => patch({ description: e.currentTarget.value })}
          />
        </label>
        <OptionsPanel options={macro.options} onChange={patchOptions} disabled={saving} />
        <label class="field">
          <span class="label">Filename suffix</span>
          <input
            class="input"
            placeholder="_web"
            maxLength={SUFFIX_MAX}
            value={macro.filenameSuffix}
            aria-invalid={!!checks.suffixProblem}
            aria-describedby={`${id}-suffix`}
            onInput={(e) => patch({ filenameSuffix: e.currentTarget.value })}
          />
        </label>
        {checks.suffixProblem ? (
          <p id={`${id}-suffix`} class="alert" role="alert">
            {checks.suffixProblem}
          </p>
        ) : (
          macro.filenameSuffix.trim() === '' && (
            <p id={`${id}-suffix`} class="hint">
              With no suffix the result keeps the original's name. If that file already exists a number is added — your
              original is never replaced.
            </p>
          )
        )}
        <div class="field">
          <span class="label">Output folder</span>
          <div class="row">
            <button type="button" class="btn btn-secondary btn-small" onClick={() => void browse()}>
              Browse
            </button>
            <span class="path truncate" title={macro.outputDir ?? undefined}>
              {macro.outputDir ?? 'Same folder as input'}
            </span>
            {macro.outputDir && (
              <button type="button" class="link-button" onClick={() => patch({ outputDir: null })}>
                Clear
              </button>
            )}
          </div>
          {folderError && (
            <p class="alert" role="alert">
              {folderError}
            </p>
          )}
        </div>
        {error && (
          <p class="alert" role="alert">
            {error}
          </p>
        )}
        <div class="dialog-actions">
          <button type="button" class="btn btn-secondary" disabled={saving} onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" class="btn btn-primary" disabled={!checks.canSave}>
            {saving ? 'Saving…' : 'Save Macro'}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
