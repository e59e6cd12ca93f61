// Edits one set of conversion options. Every control sends only the keys it changes; options
// a format does not use stay in the value and lose their effect when the options are sent.
import clsx from 'clsx';
import { Gauge, Palette, Scaling, Zap } from 'lucide-preact';

import type { ConversionOptions, ResizeAlgorithm, ResizeMode, ResizeType } from '../bridge/types';
import { capsOf, qualityInEffect, resizeStartValues } from '../rules/options';
import { NumberField } from './NumberField';
import {
  BIT_DEPTH_CHOICES,
  CHROMA_CHOICES,
  COLOR_PROFILE_CHOICES,
  FORMAT_CARDS,
  RESIZE_ALGORITHM_CHOICES,
  RESIZE_TYPES,
  shownChoices,
  type Choice,
} from './optionChoices';
import './optionControls.css';
import { useUniqueId } from '../lib/uniqueId';

export interface OptionsPanelProps {
  options: ConversionOptions;
  onChange: (partial: Partial<ConversionOptions>) => void;
  disabled?: boolean;
}

const valueOf = (e: Event) => (e.currentTarget as HTMLInputElement | HTMLSelectElement).value;
const checkedOf = (e: Event) => (e.currentTarget as HTMLInputElement).checked;

export function OptionsPanel({ options, onChange, disabled = false }: OptionsPanelProps) {
  const caps = capsOf(options.format);
  const shown = shownChoices(options);
  return (
    <div class="options-panel">
      <section>
        <h3 class="options-heading">OUTPUT FORMAT</h3>
        <div class="format-cards" role="group" aria-label="Output format">
          {FORMAT_CARDS.map((card) => (
            <button
              key={card.value}
              type="button"
              class={clsx('format-card', options.format === card.value && 'format-card-on')}
              aria-pressed={options.format === card.value}
              disabled={disabled}
              onClick={() => onChange({ format: card.value })}
            >
              <strong>{card.label}</strong>
              <span class="format-card-line">{card.line}</span>
            </button>
          ))}
        </div>
      </section>

      {qualityInEffect(options) ? (
        <Slider
          title="QUALITY"
          icon={<Zap aria-hidden="true" />}
          value={options.quality}
          min={1}
          max={100}
          badge={`${options.quality}%`}
          left="Smaller file"
          right="Better quality"
          disabled={disabled}
          onInput={(quality) => onChange({ quality })}
        />
      ) : (
        <div class="options-note">
          <Zap aria-hidden="true" />
          {options.format === 'png' ? (
            <p>
              <strong>PNG is always lossless.</strong> Every pixel is kept exactly, so there is no quality setting.
            </p>
          ) : (
            <p>
              <strong>Lossless WebP keeps every pixel exactly</strong>, so there is no quality setting. Turn off “Lossless
              compression” below for smaller files.
            </p>
          )}
        </div>
      )}

      {caps.speed && (
        <Slider
          title="SPEED"
          icon={<Gauge aria-hidden="true" />}
          value={options.speed}
          min={1}
          max={10}
          badge={String(options.speed)}
          left="Smaller (slow)"
          right="Faster (larger)"
          disabled={disabled}
          onInput={(speed) => onChange({ speed })}
        />
      )}

      <section>
        <h3 class="options-heading">OPTIONS</h3>
        <div class="options-box">
          {caps.lossless && (
            <Check label="Lossless compression" checked={options.lossless} disabled={disabled} onChange={(lossless) => onChange({ lossless })} />
          )}
          <Check
            label="Strip metadata"
            note="(camera details, location, captions — when off, they are kept in every output format)"
            checked={options.stripMetadata}
            disabled={disabled}
            onChange={(stripMetadata) => onChange({ stripMetadata })}
          />
          <Check
            label="Keep the original file's date"
            line="The new file gets the original's “date modified”, so photos still sort by when they were taken."
            checked={options.preserveFileDate === true}
            disabled={disabled}
            onChange={(preserveFileDate) => onChange({ preserveFileDate })}
          />
        </div>
      </section>

      <section>
        <h3 class="options-heading">
          <Palette aria-hidden="true" /> COLOR
        </h3>
        <div class="options-box">
          <ChoiceSelect
            label="Color profile"
            choices={COLOR_PROFILE_CHOICES}
            shown={shown.colorProfile}
            disabled={disabled}
            onChange={(colorProfile) => onChange({ colorProfile })}
          />
          {caps.bitDepth && (
            <ChoiceSelect
              label="Bit depth"
              choices={BIT_DEPTH_CHOICES}
              shown={shown.bitDepth}
              disabled={disabled}
              onChange={(bitDepth) => onChange({ bitDepth })}
            />
          )}
          {caps.chroma && (
            <ChoiceSelect
              label="Color detail (chroma subsampling)"
              choices={CHROMA_CHOICES}
              shown={shown.chroma}
              disabled={disabled}
              onChange={(chromaSubsampling) => onChange({ chromaSubsampling })}
            />
          )}
        </div>
      </section>

      <ResizeSection options={options} onChange={onChange} disabled={disabled} algorithm={shown.resizeAlgorithm} />
    </div>
  );
}

function Slider(props: {
  title: string;
  icon: preact.ComponentChildren;
  value: number;
  min: number;
  max: number;
  badge: string;
  left: string;
  right: string;
  disabled: boolean;
  onInput: (value: number) => void;
}) {
  const id = useUniqueId();
  return (
    <section class="options-slider">
      <div class="options-slider-head">
        <label class="options-heading" for={id}>
          {props.icon} {props.title}
        </label>
        <span class="badge">{props.badge}</span>
      </div>
      <input
        id={id}
        type="range"
        min={props.min}
        max={props.max}
        step={1}
        value={props.value}
        disabled={props.disabled}
        onInput={(e) => props.onInput(Number(valueOf(e)))}
      />
      <div class="options-slider-ends">
        <span>{props.left}</span>
        <span>{props.right}</span>
      </div>
    </section>
  );
}

function Check(props: {
  label: string;
  note?: string;
  line?: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label class="check-row">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(e) => props.onChange(checkedOf(e))} />
      <span>
        <span class="check-label">{props.label}</span>
        {props.note && <span class="hint"> {props.note}</span>}
        {props.line && <span class="hint check-line">{props.line}</span>}
      </span>
    </label>
  );
}

function ChoiceSelect<V extends string>(props: {
  label: string;
  choices: readonly Choice<V>[];
  shown: Choice<V>;
  disabled: boolean;
  onChange: (value: V) => void;
}) {
  const id = useUniqueId();
  return (
    <div class="choice-select">
      <label class="choice-label" for={id}>
        {props.label}
      </label>
      <select
        id={id}
        class="select"
        value={props.shown.value}
        disabled={props.disabled}
        aria-describedby={`${id}-hint`}
        onChange={(e) => props.onChange(valueOf(e) as V)}
      >
        {props.choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      <span id={`${id}-hint`} class="hint">
        {props.shown.hint}
      </span>
    </div>
  );
}

// The resize with one side or both sides changed, the type and the other sides kept.
function withSide(resize: ResizeMode, key: 'width' | 'height' | 'maxWidth' | 'maxHeight', value: number): ResizeMode {
  return { ...resize, [key]: value } as ResizeMode;
}

function ResizeSection({
  options,
  onChange,
  disabled,
  algorithm,
}: {
  options: ConversionOptions;
  onChange: (partial: Partial<ConversionOptions>) => void;
  disabled: boolean;
  algorithm: Choice<ResizeAlgorithm>;
}) {
  const id = useUniqueId();
  const resize: ResizeMode = options.resize && typeof options.resize === 'object' ? options.resize : { type: 'none' };
  const side = (key: 'width' | 'height' | 'maxWidth' | 'maxHeight', placeholder: string, label: string) => (
    <NumberField
      value={(resize as Record<string, unknown>)[key] as number}
      onChange={(value) => onChange({ resize: withSide(resize, key, value) })}
      placeholder={placeholder}
      label={label}
      disabled={disabled}
    />
  );
  let fields = null;
  switch (resize.type) {
    case 'percentage':
      fields = (
        <div class="resize-percent">
          <input
            type="range"
            min={10}
            max={100}
            step={5}
            value={resize.value}
            disabled={disabled}
            aria-label="Resize percentage"
            onInput={(e) => onChange({ resize: { type: 'percentage', value: Number(valueOf(e)) } })}
          />
          <span class="badge">{`${resize.value}%`}</span>
        </div>
      );
      break;
    case 'width':
      fields = side('width', 'Width in pixels', 'Width in pixels');
      break;
    case 'height':
      fields = side('height', 'Height in pixels', 'Height in pixels');
      break;
    case 'exact':
    case 'cover':
      fields = (
        <div class="resize-pair">
          {side('width', 'Width', 'Width in pixels')}
          <span aria-hidden="true">×</span>
          {side('height', 'Height', 'Height in pixels')}
        </div>
      );
      break;
    case 'fitWithin':
      fields = (
        <div class="resize-pair">
          {side('maxWidth', 'Max width', 'Maximum width in pixels')}
          <span aria-hidden="true">×</span>
          {side('maxHeight', 'Max height', 'Maximum height in pixels')}
        </div>
      );
      break;
  }
  const exactSize = resize.type === 'exact' ? `${resize.width} × ${resize.height}` : '';
  return (
    <section>
      <label class="options-heading" for={id}>
        <Scaling aria-hidden="true" /> RESIZE
      </label>
      <select
        id={id}
        class="select options-resize-type"
        value={resize.type}
        disabled={disabled}
        onChange={(e) => onChange(resizeStartValues(valueOf(e) as ResizeType))}
      >
        {RESIZE_TYPES.map((t) => (
          <option key={t.value} value={t.value}>
            {t.label}
          </option>
        ))}
      </select>
      {fields}
      {resize.type !== 'none' && (
        <div class="options-box">
          {resize.type === 'exact' && (
            <Check
              label="Keep aspect ratio"
              line={
                options.lockAspectRatio
                  ? `On: the picture is fitted inside ${exactSize} without distortion, so one side may come out smaller.`
                  : `Off: the picture is stretched to exactly ${exactSize}, which distorts it if the shape differs.`
              }
              checked={options.lockAspectRatio}
              disabled={disabled}
              onChange={(lockAspectRatio) => onChange({ lockAspectRatio })}
            />
          )}
          {resize.type !== 'percentage' && (
            <Check
              label="Allow enlarging small images"
              line="Off: an image already smaller than the target keeps its size."
              checked={options.preventUpscale === false}
              disabled={disabled}
              onChange={(allow) => onChange({ preventUpscale: !allow })}
            />
          )}
          <ChoiceSelect
            label="Resize method"
            choices={RESIZE_ALGORITHM_CHOICES}
            shown={algorithm}
            disabled={disabled}
            onChange={(resizeAlgorithm) => onChange({ resizeAlgorithm })}
          />
        </div>
      )}
    </section>
  );
}
