// Output: the default output folder, opening it after a conversion, and the reset.
import { FolderOpen, RotateCcw } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { ConfirmDialog } from '../controls/ConfirmDialog';
import { defaultOptions, optionsOrDefaults, sameOptions } from '../rules/options';
import { useConversionStore } from '../store/conversion';
import { useSettingsStore } from '../store/settings';
import { useUIStore } from '../store/ui';
import { pickFolder } from '../views/common/pickers';
import { SettingsSection } from './SettingsSection';

const RESTORED_MS = 4000;

export function OutputTab() {
  const settings = useSettingsStore((s) => s.settings);
  const folder = settings?.defaultOutputDir ?? '';
  const [pickerError, setPickerError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => setMessage(null), RESTORED_MS);
    return () => clearTimeout(timer);
  }, [message]);

  const browse = async () => {
    setPickerError(null);
    const picked = await pickFolder('Default output folder');
    if (picked.error) setPickerError(picked.error);
    if (picked.path) await useSettingsStore.getState().update({ defaultOutputDir: picked.path });
  };

  const reset = async () => {
    setConfirming(false);
    const before = optionsOrDefaults(useSettingsStore.getState().settings?.defaultOptions);
    if (!(await useSettingsStore.getState().reset())) {
      setMessage(null);
      return;
    }
    const ui = useUIStore.getState();
    ui.setTheme('system');
    ui.setStartupMode('defaults');
    if (sameOptions(useConversionStore.getState().options, before)) useConversionStore.setState({ options: defaultOptions() });
    setMessage('Defaults restored. Your presets and macros were kept.');
  };

  return (
    <div class="settings-tab-body">
      <SettingsSection title="DEFAULT OUTPUT FOLDER">
        <div class="settings-panel">
          <div class="settings-folder-row">
            <input
              class="input"
              readOnly
              value={folder}
              placeholder="Not set — you choose where to save each time"
              aria-label="Default output folder path"
            />
            <button type="button" class="btn btn-secondary btn-small" aria-label="Choose default output folder" onClick={() => void browse()}>
              <FolderOpen aria-hidden="true" /> BROWSE
            </button>
            {folder && (
              <button
                type="button"
                class="btn btn-ghost btn-small"
                aria-label="Clear default output folder"
                onClick={() => void useSettingsStore.getState().update({ defaultOutputDir: undefined })}
              >
                CLEAR
              </button>
            )}
          </div>
          {pickerError && (
            <p class="settings-warning" role="alert">
              {pickerError}
            </p>
          )}
          <p class="hint">
            The folder behind "My default folder" in the Convert screen's Save to choice (used until you pick another option there).
            Leave empty to be asked where to save each time.
          </p>
        </div>
      </SettingsSection>

      <SettingsSection title="AFTER CONVERSION">
        <div class="settings-panel">
          <label class="check-row">
            <input
              type="checkbox"
              checked={settings?.openFolderAfterConversion === true}
              onChange={(e) =>
                void useSettingsStore.getState().update({ openFolderAfterConversion: (e.currentTarget as HTMLInputElement).checked })
              }
            />
            <span>
              <span class="check-label">Open output folder</span>
              <span class="hint check-line">After a single image is converted on the Convert screen, the folder it was saved in opens.</span>
            </span>
          </label>
        </div>
      </SettingsSection>

      <div class="settings-reset">
        <button type="button" class="btn btn-danger btn-small" onClick={() => setConfirming(true)}>
          <RotateCcw aria-hidden="true" /> RESET TO DEFAULTS
        </button>
        <p class="hint">
          Puts the settings in this window back to their defaults. Your saved presets and macros, and the right-click menu setting,
          are kept.
        </p>
        {message && (
          <p class="settings-saved" role="status">
            {message}
          </p>
        )}
      </div>
      <ConfirmDialog
        open={confirming}
        tone="danger"
        title="Reset settings?"
        message="This puts the theme, the startup choice, the default conversion settings, the default output folder and the notification and update preferences back to how they were when the app was installed. Your saved presets and macros are kept."
        confirmText="Reset"
        onConfirm={() => void reset()}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}
