// Defaults: the start-up choice, and the options new conversions start with.
import clsx from 'clsx';
import { RotateCcw, Save } from 'lucide-preact';
import { useState } from 'preact/hooks';
import type { ConversionOptions, OutputFormat } from '../bridge/types';
import { FORMAT_CAPS, FORMATS, describeOptions, defaultOptions, normalizeOptions, optionsOrDefaults, qualityInEffect, sameOptions } from '../rules/options';
import { useConversionStore } from '../store/conversion';
import { useSettingsStore } from '../store/settings';
import { useUIStore, type StartupMode } from '../store/ui';
import { SettingsSection } from './SettingsSection';

const STARTUP_CHOICES: readonly { mode: StartupMode; label: string; hint: string }[] = [
  { mode: 'defaults', label: 'Use my default settings', hint: 'Opens on the Convert screen with the default settings below.' },
  {
    mode: 'resume',
    label: 'Continue where I left off',
    hint: 'Opens on the screen you were last using, with the conversion settings and the Batch output folder from last time. The image you were working on is not reopened.',
  },
];

// Saves new defaults; a Convert screen that still showed the old defaults follows them.
export async function saveDefaults(next: ConversionOptions): Promise<boolean> {
  const before = optionsOrDefaults(useSettingsStore.getState().settings?.defaultOptions);
  const saved = await useSettingsStore.getState().update({ defaultOptions: next });
  if (!saved) return false;
  if (sameOptions(useConversionStore.getState().options, before)) useConversionStore.setState({ options: next });
  return true;
}

export function DefaultsTab() {
  const startupMode = useUIStore((s) => s.startupMode);
  const settings = useSettingsStore((s) => s.settings);
  const current = useConversionStore((s) => s.options);
  const defaults = optionsOrDefaults(settings?.defaultOptions);
  const [message, setMessage] = useState<string | null>(null);
  const [pendingQuality, setPendingQuality] = useState<number | null>(null);
  const shownQuality = pendingQuality ?? defaults.quality;
  const currentSame = sameOptions(current, defaults);
  const factory = sameOptions(defaults, defaultOptions());

  const save = async (next: ConversionOptions, text: string) => {
    setMessage(null);
    if (await saveDefaults(next)) setMessage(text);
  };
  const commitQuality = () => {
    if (pendingQuality === null) return;
    const value = pendingQuality;
    setPendingQuality(null);
    if (value !== defaults.quality) void save({ ...defaults, quality: value }, `Saved. The default quality is now ${value}%.`);
  };

  return (
    <div class="settings-tab-body">
      <SettingsSection title="WHEN KORVANE STARTS">
        <div role="radiogroup" aria-label="WHEN KORVANE STARTS" class="settings-panel radio-group">
          {STARTUP_CHOICES.map((c) => (
            <label key={c.mode} class="radio-row radio-row-hint">
              <input
                type="radio"
                name="startup-mode"
                checked={startupMode === c.mode}
                onChange={() => useUIStore.getState().setStartupMode(c.mode)}
              />
              <span>
                <span class="check-label">{c.label}</span>
                <span class="hint check-line">{c.hint}</span>
              </span>
            </label>
          ))}
        </div>
      </SettingsSection>

      <SettingsSection title="DEFAULT SETTINGS FOR NEW CONVERSIONS">
        <div class="settings-panel">
          <p>
            {startupMode === 'resume'
              ? 'While “Continue where I left off” is selected the app opens with the settings from last time, so these are only used the first time and when there is nothing to continue from.'
              : 'Korvane starts with these settings every time. Changes you make on the Convert screen last until you close the app.'}
          </p>
          <span class="label">Default format</span>
          <div class="settings-formats" role="group" aria-label="Default output format">
            {FORMATS.map((format: OutputFormat) => (
              <button
                key={format}
                type="button"
                class={clsx('theme-button', defaults.format === format && 'theme-button-on')}
                aria-pressed={defaults.format === format}
                onClick={() => {
                  if (format === defaults.format) return;
                  void save(normalizeOptions({ ...defaults, format }), `Saved. The default format is now ${FORMAT_CAPS[format].label}.`);
                }}
              >
                {FORMAT_CAPS[format].label}
              </button>
            ))}
          </div>
          {qualityInEffect(defaults) ? (
            <div class="settings-quality">
              <div class="options-slider-head">
                <label class="label" for="default-quality">
                  Default quality
                </label>
                <span class="badge">{`${shownQuality}%`}</span>
              </div>
              <input
                id="default-quality"
                type="range"
                min={1}
                max={100}
                step={1}
                value={shownQuality}
                onInput={(e) => setPendingQuality(Number((e.currentTarget as HTMLInputElement).value))}
                onPointerUp={commitQuality}
                onKeyUp={commitQuality}
                onBlur={commitQuality}
              />
            </div>
          ) : (
            <p class="hint">
              {defaults.format === 'png'
                ? 'PNG is always lossless, so there is no quality to choose.'
                : 'Lossless WebP keeps every pixel, so there is no quality to choose.'}
            </p>
          )}
          <p>
            <strong>Saved defaults:</strong> {describeOptions(defaults)}
          </p>
          <div class="settings-buttons">
            <button
              type="button"
              class="btn btn-primary btn-small"
              disabled={currentSame}
              onClick={() => void save(normalizeOptions(current), 'Saved. Your current conversion settings are now the defaults.')}
            >
              <Save aria-hidden="true" /> Use my current conversion settings
            </button>
            <button
              type="button"
              class="btn btn-secondary btn-small"
              disabled={factory}
              onClick={() => void save(defaultOptions(), 'Saved. The defaults are back to the factory settings.')}
            >
              <RotateCcw aria-hidden="true" /> Reset to factory settings
            </button>
          </div>
          <p class="hint">
            {currentSame
              ? 'The settings on the Convert screen are the same as these defaults.'
              : `On the Convert screen right now: ${describeOptions(current)}.`}
          </p>
          {message && (
            <p class="settings-saved" role="status">
              {message}
            </p>
          )}
        </div>
      </SettingsSection>
    </div>
  );
}
