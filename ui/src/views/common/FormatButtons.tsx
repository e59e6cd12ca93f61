// The four output formats as pressed/unpressed buttons, with the quality slider behind them
// when the chosen format has a quality setting.
import clsx from 'clsx';
import type { OutputFormat } from '../../bridge/types';
import { useUniqueId } from '../../lib/uniqueId';
import { FORMAT_BUTTONS, hasQualitySetting } from './formats';

export function FormatButtons(props: { value: OutputFormat; onChange: (f: OutputFormat) => void; disabled?: boolean }) {
  return (
    <div class="format-buttons" role="group" aria-label="Format">
      {FORMAT_BUTTONS.map((f) => (
        <button
          key={f.value}
          type="button"
          class={clsx('btn', 'btn-small', props.value === f.value ? 'btn-primary' : 'btn-secondary')}
          aria-pressed={props.value === f.value}
          disabled={props.disabled}
          onClick={() => props.onChange(f.value)}
        >
          {f.label}
        </button>
      ))}
    </div>
  );
}

export function FormatAndQuality(props: {
  format: OutputFormat;
  quality: number;
  onFormat: (f: OutputFormat) => void;
  onQuality: (q: number) => void;
  disabled?: boolean;
}) {
  const id = useUniqueId();
  return (
    <div class="row wrap">
      <span class="label">Format:</span>
      <FormatButtons value={props.format} onChange={props.onFormat} disabled={props.disabled} />
      {hasQualitySetting(props.format) ? (
        <div class="quality">
          <label class="label" for={id}>{`Quality: ${props.quality}`}</label>
          <input
            id={id}
            type="range"
            min={1}
            max={100}
            step={1}
            value={props.quality}
            disabled={props.disabled}
            onInput={(e) => props.onQuality(Number(e.currentTarget.value))}
          />
        </div>
      ) : (
        <span class="hint">PNG is always lossless — there is no quality setting.</span>
      )}
    </div>
  );
}

