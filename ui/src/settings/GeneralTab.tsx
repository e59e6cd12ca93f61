// General: appearance, notifications, updates and the right-click entry.
import clsx from 'clsx';
import { CircleAlert, LoaderCircle, Monitor, Moon, MousePointerClick, Sun, Volume2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { integrationApi } from '../bridge/commands';
import { friendlyError } from '../bridge/errors';
import type { ShellExtensionStatus } from '../bridge/types';
import { playChime } from '../notify/chime';
import { notificationPermission, requestNotificationPermission, type PermissionState } from '../notify/notify';
import { useSettingsStore } from '../store/settings';
import { useUIStore, type Theme } from '../store/ui';
import { UpdatesSection } from '../update/UpdatesSection';
import { SettingsSection } from './SettingsSection';

const THEME_BUTTONS: readonly { theme: Theme; label: string; Icon: typeof Sun }[] = [
  { theme: 'system', label: 'SYSTEM', Icon: Monitor },
  { theme: 'light', label: 'LIGHT', Icon: Sun },
  { theme: 'dark', label: 'DARK', Icon: Moon },
];

const PERMISSION_LINES: Partial<Record<PermissionState, string>> = {
  denied:
    "Notifications for Korvane are turned off in your computer's settings, so none will appear. Allow them there (Windows: Settings → System → Notifications. Mac: System Settings → Notifications), then switch this off and on again.",
  unavailable: "Notifications can't be shown on this computer right now, so none will appear.",
};

const CHIME_FAILED = "The chime couldn't be played — check that this computer has sound turned on.";

export function GeneralTab() {
  const theme = useUIStore((s) => s.theme);
  const settings = useSettingsStore((s) => s.settings);
  const [permission, setPermission] = useState<PermissionState | null>(null);
  const [chimeFailed, setChimeFailed] = useState(false);
  const showNotifications = settings ? settings.showNotifications !== false : true;
  const playSound = settings ? settings.playSoundOnComplete === true : false;

  useEffect(() => {
    void notificationPermission().then(setPermission);
  }, []);

  const chime = () => setChimeFailed(!playChime());
  const update = useSettingsStore.getState().update;

  return (
    <div class="settings-tab-body">
      <SettingsSection title="APPEARANCE">
        <div class="theme-buttons">
          {THEME_BUTTONS.map(({ theme: t, label, Icon }) => (
            <button
              key={t}
              type="button"
              class={clsx('theme-button', theme === t && 'theme-button-on')}
              aria-pressed={theme === t}
              onClick={() => {
                useUIStore.getState().setTheme(t);
                void update({ theme: t });
              }}
            >
              <Icon aria-hidden="true" />
              {label}
            </button>
          ))}
        </div>
      </SettingsSection>

      <SettingsSection title="NOTIFICATIONS">
        <div class="settings-panel">
          <label class="check-row">
            <input
              type="checkbox"
              checked={showNotifications}
              onChange={async (e) => {
                const on = (e.currentTarget as HTMLInputElement).checked;
                const saved = await update({ showNotifications: on });
                if (!saved || !on) return;
                let state = await notificationPermission();
                if (state === 'unknown') state = await requestNotificationPermission();
                setPermission(state);
              }}
            />
            <span>
              <span class="check-label">Show notifications</span>
              <span class="hint check-line">
                When a conversion finishes while Korvane is not the window in front, your computer shows a notification. Nothing pops
                up while you are looking at the app.
              </span>
            </span>
          </label>
          {showNotifications && permission && PERMISSION_LINES[permission] && (
            <p class="settings-warning">
              <CircleAlert aria-hidden="true" /> {PERMISSION_LINES[permission]}
            </p>
          )}
          <label class="check-row">
            <input
              type="checkbox"
              checked={playSound}
              onChange={async (e) => {
                const on = (e.currentTarget as HTMLInputElement).checked;
                const saved = await update({ playSoundOnComplete: on });
                if (saved && on) chime();
              }}
            />
            <span>
              <span class="check-label">Play sound</span>
              <span class="hint check-line">A short, quiet chime each time a conversion finishes.</span>
            </span>
          </label>
          <button type="button" class="btn btn-secondary btn-small settings-chime" onClick={chime}>
            <Volume2 aria-hidden="true" /> Play the chime
          </button>
          {chimeFailed && <p class="settings-warning">{CHIME_FAILED}</p>}
        </div>
      </SettingsSection>

      <SettingsSection title="UPDATES">
        <UpdatesSection />
      </SettingsSection>

      <SettingsSection title="RIGHT-CLICK INTEGRATION">
        <RightClickSection />
      </SettingsSection>
    </div>
  );
}

function RightClickSection() {
  const [status, setStatus] = useState<ShellExtensionStatus | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [changing, setChanging] = useState(false);
  const [changeError, setChangeError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    integrationApi.getShellExtensionStatus().then(
      (reply) => alive && setStatus(reply),
      (failure) => alive && setCheckError(`Couldn't check whether the right-click entry is installed: ${friendlyError(failure)}`),
    );
    return () => {
      alive = false;
    };
  }, []);

  if (status && !status.available) {
    return (
      <div class="settings-panel">
        <p class="settings-unavailable">
          <MousePointerClick aria-hidden="true" /> <strong>Not available on this system</strong>
        </p>
        <p class="hint">
          Adding "Convert with Korvane" to the right-click menu is only possible on Windows. You can still drop images onto the
          Korvane window.
        </p>
      </div>
    );
  }
  const change = async (enabled: boolean) => {
    setChangeError(null);
    setChanging(true);
    try {
      setStatus(await integrationApi.setShellExtension(enabled));
    } catch (failure) {
      setChangeError(friendlyError(failure));
    } finally {
      setChanging(false);
    }
  };
  return (
    <div class="settings-panel">
      <label class="check-row">
        <input
          type="checkbox"
          checked={!!status?.registered}
          disabled={changing || !status}
          onChange={(e) => void change((e.currentTarget as HTMLInputElement).checked)}
        />
        <span>
          <span class="check-label">
            <MousePointerClick aria-hidden="true" /> Add "Convert with Korvane" to right-click menu
            {changing && <LoaderCircle class="spin" aria-hidden="true" />}
          </span>
          <span class="hint check-line">
            Adds the entry to the menu you get when you right-click an image in File Explorer. On Windows 11 it is under "Show more
            options". It is added for your Windows account only and needs no administrator rights. Untick to remove it.
          </span>
        </span>
      </label>
      {checkError && <p class="settings-warning">{checkError}</p>}
      {changeError && <p class="settings-warning">{changeError}</p>}
    </div>
  );
}
