import { Menu, Minimize2, Monitor, Moon, Settings, Sun } from 'lucide-preact';
import { formatBytes } from '../bridge/format';
import { CompactHeader } from '../compact/CompactHeader';
import { useUIStore, type Theme } from '../store/ui';

const NEXT_THEME: Record<Theme, Theme> = { system: 'light', light: 'dark', dark: 'system' };
const THEME_ICON = { system: Monitor, light: Sun, dark: Moon } as const;

export function Header() {
  const theme = useUIStore((s) => s.theme);
  const files = useUIStore((s) => s.sessionFilesConverted);
  const bytes = useUIStore((s) => s.sessionBytesSaved);
  const compact = useUIStore((s) => s.compactMode);
  const ui = useUIStore.getState;
  const ThemeIcon = THEME_ICON[theme] ?? Monitor;
  if (compact) return <CompactHeader />;
  return (
    <header class="app-header">
      <button type="button" class="btn-icon header-button" aria-label="Toggle sidebar" onClick={() => ui().toggleSidebar()}>
        <Menu aria-hidden="true" />
      </button>
      <img class="app-icon" src="/icon.png" alt="" />
      <div class="brand">
        <span class="product-name">Korvane</span>
        <span class="product-subtitle">Image converter</span>
      </div>
      <div class="header-spacer" />
      {files > 0 && (
        <div class="session-stats">
          <div class="stat-box">
            <span class="stat-label">Files Blorped</span>
            <span class="stat-value text-accent">{files}</span>
          </div>
          <div class="stat-box">
            <span class="stat-label">Space Saved</span>
            <span class="stat-value text-success">{formatBytes(bytes)}</span>
          </div>
        </div>
      )}
      <button
        type="button"
        class="btn-icon header-button"
        aria-label="Compact mode — shrink to a small window with just the converter"
        title="Compact mode"
        aria-pressed="false"
        onClick={() => void ui().setCompactMode(true)}
      >
        <Minimize2 aria-hidden="true" />
      </button>
      <button
        type="button"
        class="btn-icon header-button"
        aria-label={`Switch theme — currently ${theme}`}
        title={`Theme: ${theme}`}
        onClick={() => ui().setTheme(NEXT_THEME[theme] ?? 'system')}
      >
        <ThemeIcon aria-hidden="true" />
      </button>
      <button
        type="button"
        class="btn-icon header-button"
        aria-label="Open settings"
        title="Settings"
        onClick={() => ui().setShowSettings(true)}
      >
        <Settings aria-hidden="true" />
      </button>
    </header>
  );
}
