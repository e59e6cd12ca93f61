// Page-wide keys. "Command" is the Command key or the Control key.
import { useConversionStore } from '../store/conversion';
import { cancelRunningConversion } from '../store/inFlight';
import { useUIStore } from '../store/ui';
import { openModalCount } from './modalStack';
import { sendConvert, sendOpenFile } from './windowEvents';

function inTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file', 'color', 'image'].includes(target.type);
  }
  return false;
}

export function onShortcutKey(event: KeyboardEvent) {
  const ui = useUIStore.getState();
  if (event.key === 'Escape') {
    if (ui.showSettings) {
      event.preventDefault();
      ui.setShowSettings(false);
      return;
    }
    if (!document.fullscreenElement && useConversionStore.getState().isConverting && openModalCount() === 0) {
      event.preventDefault();
      void cancelRunningConversion();
    }
    return;
  }
  if (ui.showSettings || openModalCount() > 0) return;
  const command = event.metaKey || event.ctrlKey;
  if (!command) return;
  if (event.key === ',') {
    event.preventDefault();
    ui.setShowSettings(true);
    return;
  }
  if (inTextEntry(event.target)) return;
  const key = event.key.toLowerCase();
  if (key === 'o') {
    event.preventDefault();
    if (ui.currentView === 'convert') sendOpenFile();
  } else if (key === 's') {
    event.preventDefault();
    if (ui.currentView === 'convert') sendConvert();
  }
}

export function startShortcuts(): () => void {
  document.addEventListener('keydown', onShortcutKey);
  return () => document.removeEventListener('keydown', onShortcutKey);
}
