// "If a file already exists:" over the conflict policy.

import type { OnConflict } from '../bridge/types';
import { useUniqueId } from '../lib/uniqueId';

export const CONFLICT_CHOICES: readonly { value: OnConflict; label: string; hint: string }[] = [
  {
    value: 'rename',
    label: 'Keep both',
    hint: 'The new file gets a number added to its name (for example "photo-1.avif").',
  },
  { value: 'skip', label: 'Skip', hint: 'The image is left out and the existing file stays as it is.' },
  {
    value: 'overwrite',
    label: 'Replace',
    hint: 'The existing file is replaced by the new one. Your original image is never replaced.',
  },
];

export function conflictChoices(allowed?: readonly string[]) {
  if (!allowed) return [...CONFLICT_CHOICES];
  return allowed
    .map((value) => CONFLICT_CHOICES.find((c) => c.value === value))
    .filter((c): c is (typeof CONFLICT_CHOICES)[number] => !!c);
}

export interface ConflictPickerProps {
  value: OnConflict;
  onChange: (value: OnConflict) => void;
  disabled?: boolean;
  allowed?: readonly OnConflict[];
}

export function ConflictPicker({ value, onChange, disabled = false, allowed }: ConflictPickerProps) {
  const id = useUniqueId();
  const choices = conflictChoices(allowed);
  const shown = choices.find((c) => c.value === value) ?? choices[0] ?? CONFLICT_CHOICES[0];
  return (
    <div class="conflict-picker">
      <label for={id} class="label">
        If a file already exists:
      </label>
      <select
        id={id}
        class="select"
        value={shown.value}
        disabled={disabled}
        aria-describedby={`${id}-hint`}
        onChange={(e) => onChange((e.currentTarget as HTMLSelectElement).value as OnConflict)}
      >
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      <span id={`${id}-hint`} class="hint">
        {shown.hint}
      </span>
    </div>
  );
}
