// A field for one whole number: non-digits vanish as they are typed, a valid number is sent
// at once, and leaving the field pulls a number outside the bounds back to the nearest one.
import clsx from 'clsx';
import { useState } from 'preact/hooks';
import { LIMITS } from '../rules/options';
import { readWholeNumber, wholeNumberHint } from '../rules/size';
import './optionControls.css';
import { useUniqueId } from '../lib/uniqueId';

export interface NumberFieldProps {
  value: number | null | undefined;
  onChange: (value: number) => void;
  onClear?: () => void;
  min?: number;
  max?: number;
  id?: string;
  class?: string;
  placeholder?: string;
  disabled?: boolean;
  label?: string;
}

// Whether the text being edited is one the field accepts as it stands.
export function numberTextAccepted(text: string, min: number, max: number, clearable: boolean): boolean {
  const { state } = readWholeNumber(text, min, max);
  return state === 'ok' || (state === 'empty' && clearable);
}

export function NumberField({
  value,
  onChange,
  onClear,
  min = LIMITS.sideMin,
  max = LIMITS.sideMax,
  id,
  class: extra,
  placeholder,
  disabled = false,
  label,
}: NumberFieldProps) {
  const ownId = useUniqueId();
  const [text, setText] = useState('');
  const [focused, setFocused] = useState(false);
  const shownValue = typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
  const shown = focused ? text : shownValue;
  const invalid = focused && !numberTextAccepted(text, min, max, !!onClear);
  const hintId = `${id ?? ownId}-hint`;

  const onInput = (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const digits = input.value.replace(/\D+/g, '');
    if (digits !== input.value) {
      const caret = input.selectionStart ?? digits.length;
      const removedBefore = input.value.slice(0, caret).replace(/\d+/g, '').length;
      input.value = digits;
      const at = Math.max(0, caret - removedBefore);
      input.setSelectionRange?.(at, at);
    }
    setText(digits);
    const read = readWholeNumber(digits, min, max);
    if (read.state === 'ok') onChange(read.value!);
    else if (read.state === 'empty') onClear?.();
  };

  const onFocus = () => {
    setText(shownValue);
    setFocused(true);
  };

  const onBlur = () => {
    const read = readWholeNumber(text, min, max);
    if (read.state === 'tooSmall') onChange(min);
    else if (read.state === 'tooLarge') onChange(max);
    setFocused(false);
  };

  return (
    <span class="number-field">
      <input
        id={id ?? ownId}
        type="text"
        inputMode="numeric"
        class={clsx(extra ?? 'input', invalid && 'input-invalid')}
        value={shown}
        placeholder={placeholder}
        disabled={disabled}
        aria-label={label}
        aria-invalid={invalid ? 'true' : undefined}
        aria-describedby={invalid ? hintId : undefined}
        onInput={onInput}
        onFocus={onFocus}
        onBlur={onBlur}
      />
      {invalid && (
        <span id={hintId} class="field-problem" role="alert">
          {wholeNumberHint(min, max)}
        </span>
      )}
    </span>
  );
}
