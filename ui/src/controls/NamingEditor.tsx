// Edits a naming rule: the mode, its text, and in custom mode the placeholder buttons.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { insertToken, NAMING_MODE_LABELS, NAMING_MODES, PLACEHOLDERS, type NamingMode, type NamingRule } from '../rules/naming';
import './optionControls.css';
import { useUniqueId } from '../lib/uniqueId';

export interface NamingEditorProps {
  rule: NamingRule;
  onChange: (partial: Partial<NamingRule>) => void;
  disabled?: boolean;
  problem?: string | null;
  example?: ComponentChildren;
  label?: string;
}

const FIELDS = {
  suffix: { key: 'suffix', max: 60, placeholder: '_web', label: 'Text to add after the name' },
  prefix: { key: 'prefix', max: 60, placeholder: 'web_', label: 'Text to add before the name' },
  custom: { key: 'pattern', max: 120, placeholder: '{name}_{width}', label: 'File name pattern' },
} as const;

export function NamingEditor({ rule, onChange, disabled = false, problem, example, label = 'File name:' }: NamingEditorProps) {
  const id = useUniqueId();
  const fieldRef = useRef<HTMLInputElement>(null);
  const field = rule.mode === 'keep' ? null : FIELDS[rule.mode];
  const problemId = `${id}-problem`;

  const addToken = (token: string) => {
    const input = fieldRef.current;
    const { text, caret } = insertToken(rule.pattern, token, input?.selectionStart, input?.selectionEnd);
    onChange({ pattern: text });
    requestAnimationFrame(() => {
      const el = fieldRef.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(caret, caret);
    });
  };

  return (
    <div class="naming-editor">
      <div class="naming-row">
        <label class="label" for={`${id}-mode`}>
          {label}
        </label>
        <select
          id={`${id}-mode`}
          class="select"
          value={rule.mode}
          disabled={disabled}
          onChange={(e) => onChange({ mode: (e.currentTarget as HTMLSelectElement).value as NamingMode })}
        >
          {NAMING_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {NAMING_MODE_LABELS[mode]}
            </option>
          ))}
        </select>
        {field && (
          <input
            ref={fieldRef}
            type="text"
            class="input naming-field"
            value={rule[field.key]}
            maxLength={field.max}
            placeholder={field.placeholder}
            aria-label={field.label}
            spellcheck={rule.mode === 'custom' ? false : undefined}
            disabled={disabled}
            aria-invalid={problem ? 'true' : undefined}
            aria-describedby={problem ? problemId : undefined}
            onInput={(e) => onChange({ [field.key]: (e.currentTarget as HTMLInputElement).value })}
          />
        )}
      </div>
      {rule.mode === 'custom' && (
        <div class="naming-tokens" role="group" aria-label="Add a placeholder">
          <span class="naming-add">Add:</span>
          {PLACEHOLDERS.map((p) => (
            <button
              key={p.token}
              type="button"
              class="btn-chip"
              title={`${p.token} — ${p.hint}`}
              aria-label={`Add ${p.label} (${p.token})`}
              disabled={disabled}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => addToken(p.token)}
            >
              {p.label}
            </button>
          ))}
        </div>
      )}
      {problem ? (
        <p id={problemId} class="field-problem" role="alert">
          {problem}
        </p>
      ) : (
        example && <div class="naming-example">{example}</div>
      )}
    </div>
  );
}
