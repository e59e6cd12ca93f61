// The header in compact mode: the product, the way back to the full window, and settings.
import { Maximize2, Settings } from 'lucide-preact';
import { useUIStore } from '../store/ui';

export function CompactHeader() {
  const ui = useUIStore.getState;
  return (
    <header class="app-header app-header-compact">
      <img class="app-icon" src="/icon.png" alt="" />
      <span class="product-name">Korvane</span>
      <div class="header-spacer" />
      <button
        type="button"
        class="btn-icon header-button"
        aria-label="Leave compact mode and show the full window"
        title="Back to the full window"
        aria-pressed="true"
        onClick={() => void ui().setCompactMode(false)}
      >
        <Maximize2 aria-hidden="true" />
      </button>
      <button type="button" class="btn-icon header-button" aria-label="Open settings" title="Settings" onClick={() => ui().setShowSettings(true)}>
        <Settings aria-hidden="true" />
      </button>
    </header>
  );
}
