// The settings dialog: four tabs over the settings store and the UI store; every change is
// saved at once.
import clsx from 'clsx';
import { X } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { MessageBox } from '../controls/MessageBox';
import { ModalFrame } from '../shell/ModalFrame';
import { useSettingsStore } from '../store/settings';
import { useUIStore } from '../store/ui';
import { AboutTab } from './AboutTab';
import { DefaultsTab } from './DefaultsTab';
import { GeneralTab } from './GeneralTab';
import { OutputTab } from './OutputTab';
import './settings.css';

type TabId = 'general' | 'defaults' | 'output' | 'about';

const TABS: readonly { id: TabId; label: string }[] = [
  { id: 'general', label: 'GENERAL' },
  { id: 'defaults', label: 'DEFAULTS' },
  { id: 'output', label: 'OUTPUT' },
  { id: 'about', label: 'ABOUT' },
];

export function SettingsDialog() {
  const open = useUIStore((s) => s.showSettings);
  if (!open) return null;
  return <OpenSettings />;
}

function OpenSettings() {
  const [tab, setTab] = useState<TabId>('general');
  const error = useSettingsStore((s) => s.error);
  const close = () => useUIStore.getState().setShowSettings(false);
  return (
    <ModalFrame labelledBy="settings-title" onClose={close} class="settings-dialog">
      <div class="settings-titlebar">
        <h2 id="settings-title" class="settings-title">
          SETTINGS
        </h2>
        <button type="button" class="settings-close" aria-label="Close settings" onClick={close}>
          <X aria-hidden="true" />
        </button>
      </div>
      <div class="settings-layout">
        <div class="settings-tabs" role="tablist" aria-label="Settings sections">
          {TABS.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              class={clsx('settings-tab', tab === t.id && 'settings-tab-on')}
              aria-selected={tab === t.id}
              aria-current={tab === t.id ? 'page' : undefined}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div class="settings-content" role="tabpanel">
          {error && (
            <MessageBox tone="error" alertIcon="circle" class="settings-error" onDismiss={() => useSettingsStore.getState().clearError()}>
              {error}
            </MessageBox>
          )}
          {tab === 'general' && <GeneralTab />}
          {tab === 'defaults' && <DefaultsTab />}
          {tab === 'output' && <OutputTab />}
          {tab === 'about' && <AboutTab />}
        </div>
      </div>
    </ModalFrame>
  );
}
