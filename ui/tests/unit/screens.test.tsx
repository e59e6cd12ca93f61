import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import type { AppSettings, ConversionPreset, UpdateCheck } from '../../src/bridge/types';
import { CompactConverter } from '../../src/compact/CompactConverter';
import { defaultOptions } from '../../src/rules/options';
import { SettingsDialog } from '../../src/settings/SettingsDialog';
import { useBatchStore } from '../../src/store/batch';
import { useConversionStore, useImageStore } from '../../src/store/conversion';
import { useHistoryStore, type HistoryEntry } from '../../src/store/history';
import { useSettingsStore } from '../../src/store/settings';
import { useUIStore } from '../../src/store/ui';
import { useUpdateStore } from '../../src/store/update';
import { UpdateBanner } from '../../src/update/UpdateBanner';
import { BatchRow } from '../../src/views/batch/BatchRow';
import { HistoryView } from '../../src/views/history/HistoryView';
import { PresetsView } from '../../src/views/presets/PresetsView';
import { flush, type FakeTransport } from '../support/fakeTransport';
import { mount } from '../support/mount';


function button(root: ParentNode, text: string): HTMLButtonElement {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
}
const click = (el: Element) => act(() => (el as HTMLElement).click());
const settled = () => act(flush);

function settingsWith(over: Partial<AppSettings> = {}): AppSettings {
  return {
    defaultOptions: defaultOptions(),
    customPresets: [],
    customMacros: [{ name: 'm' } as never],
    theme: 'dark',
    rememberWindowPosition: true,
    showNotifications: true,
    playSoundOnComplete: false,
    openFolderAfterConversion: true,
    checkForUpdates: false,
    runInBackground: true,
    launchAtLogin: true,
    recentDirectories: ['/r'],
    defaultOutputDir: '/out',
    ...over,
  };
}

function nativeSettings(native: FakeTransport, start: AppSettings) {
  const saved: AppSettings[] = [];
  native.on('get_settings', () => saved.at(-1) ?? start).on('save_settings', ({ settings }) => void saved.push(settings));
  native.on('plugin:notification|is_permission_granted', true).on('get_shell_extension_status', { available: false, registered: false });
  useSettingsStore.setState({ settings: start, isLoaded: true });
  return saved;
}

describe('the settings dialog', () => {
  async function openOn(tab: string) {
    useUIStore.getState().setShowSettings(true);
    await mount(<SettingsDialog />);
    const root = document.querySelector('.settings-dialog')!;
    await click(button(root, tab));
    return root;
  }

  it('saves nothing for a quality dragged away and back before release', async ({ native }) => {
    const saved = nativeSettings(native, settingsWith());
    const root = await openOn('DEFAULTS');
    const slider = root.querySelector('#default-quality') as HTMLInputElement;
    for (const v of ['60', '80']) {
      await act(() => {
        slider.value = v;
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
    await act(() => void slider.dispatchEvent(new Event('pointerup')));
    await settled();
    expect(saved).toEqual([]);
    await act(() => {
      slider.value = '55';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(() => void slider.dispatchEvent(new Event('keyup')));
    await settled();
    expect(saved.map((s) => s.defaultOptions.quality)).toEqual([55]);
    expect(root.textContent).toContain('Saved. The default quality is now 55%.');
  });

  it('takes the Convert screen along with a new default format only while it showed the defaults', async ({ native }) => {
    nativeSettings(native, settingsWith());
    useConversionStore.setState({ options: defaultOptions() });
    const root = await openOn('DEFAULTS');
    expect(button(root, 'Use my current conversion settings').disabled).toBe(true);
    expect(button(root, 'Reset to factory settings').disabled).toBe(true);
    await click(button(root, 'WebP'));
    await settled();
    expect(useConversionStore.getState().options.format).toBe('webp');
    expect(root.textContent).toContain('Saved. The default format is now WebP.');
    useConversionStore.getState().setOptions({ quality: 42 });
    await click(button(root, 'PNG'));
    await settled();
    expect(useConversionStore.getState().options.format).toBe('webp');
    expect(root.textContent).toContain('PNG is always lossless, so there is no quality to choose.');
  });

  it('resets after the confirmation, keeping presets, macros, background and sign-in', async ({ native }) => {
    const presets = [{ name: 'Mine', description: 'd', options: defaultOptions() }];
    const saved = nativeSettings(native, settingsWith({ customPresets: presets }));
    useUIStore.setState({ theme: 'dark', startupMode: 'resume' });
    const root = await openOn('OUTPUT');
    await click(button(root, 'RESET TO DEFAULTS'));
    await click(button(document.body, 'Reset'));
    await settled();
    expect(saved).toHaveLength(1);
    const s = saved[0];
    expect(s).toMatchObject({ customPresets: presets, customMacros: [{ name: 'm' }], runInBackground: true, launchAtLogin: true, theme: 'system', recentDirectories: [], checkForUpdates: true, openFolderAfterConversion: false });
    expect('defaultOutputDir' in s).toBe(false);
    expect(useUIStore.getState()).toMatchObject({ theme: 'system', startupMode: 'defaults' });
    expect(root.textContent).toContain('Defaults restored. Your presets and macros were kept.');
  });

  it('says the right-click entry is not available here, and shows the licences once loaded', async ({ native }) => {
    nativeSettings(native, settingsWith());
    native.on('get_third_party_notices', 'Korvane\nlibwebp: BSD');
    const root = await openOn('GENERAL');
    await settled();
    expect(root.textContent).toContain('Not available on this system');
    await click(button(root, 'ABOUT'));
    await click(button(root, 'OPEN-SOURCE LICENCES'));
    await settled();
    expect(document.querySelector('.licences-text')!.textContent).toBe('Korvane\nlibwebp: BSD');
    await click(button(document.body, 'Close the licences'));
    expect(root.querySelector('[role="tab"][aria-selected="true"]')!.textContent).toBe('ABOUT');
  });
});

describe('the update banner', () => {
  const offer: UpdateCheck = { available: true, currentVersion: '1.1.0', newVersion: '1.2.0', releaseNotes: 'Line one\nLine two', releaseDate: '2026-03-05' };

  it('waits for a running batch in the place that was pressed, downloading nothing', async ({ native }) => {
    useUpdateStore.getState().dispatch({ type: 'checked', result: offer });
    useBatchStore.setState({ isProcessing: true });
    const root = await mount(<UpdateBanner />);
    expect(root.textContent).toContain('Korvane 1.2.0 is available. You have 1.1.0.');
    await click(button(root, "What's new"));
    expect(root.querySelector('.update-notes-text')!.textContent).toBe('Line one\nLine two');
    await click(button(root, 'Install and restart'));
    expect(root.textContent).toContain('A conversion is still running. The update can be installed as soon as it has finished');
    expect(native.callsOf('install_update_now')).toEqual([]);
    await click(button(root, 'Not now — hide this update message'));
    expect(root.textContent).toBe('');
  });

  it('shows a failed install with the sentence and the version the user is still on', async ({ native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('install_update_now', () => Promise.reject('The update could not be downloaded or verified, so nothing was changed: signature mismatch'));
    useUpdateStore.getState().dispatch({ type: 'checked', result: offer });
    const root = await mount(<UpdateBanner />);
    await click(button(root, 'Install and restart'));
    await settled();
    expect(root.querySelector('[role="alert"]')!.textContent).toContain(
      "Korvane 1.2.0 couldn't be installed.The downloaded update couldn't be verified, so it was not installed.You are still on version 1.1.0.",
    );
  });
});

const entry = (id: number, over: Partial<HistoryEntry> = {}): HistoryEntry => ({
  id: String(id),
  timestamp: Date.now() - id * 1000,
  inputPath: `/p/${id}.jpg`,
  inputName: `${id}.jpg`,
  outputPath: `/p/${id}.webp`,
  outputFormat: 'webp',
  originalSize: 1000,
  newSize: 500,
  reductionPercent: 50,
  width: 10,
  height: 10,
  durationMs: 10,
  type: 'single',
  ...over,
});

describe('the History view', () => {
  it('pages 200 at a time, exports every match, and clears all after the confirmation', async ({ native }) => {
    useHistoryStore.setState({ entries: Array.from({ length: 450 }, (_, i) => entry(i, i % 2 ? {} : { outputFormat: 'avif', outputPath: `/p/${i}.avif` })) });
    native.on('plugin:dialog|save', '/x/h.csv').on('write_export_file', ({ path }) => path);
    const root = await mount(<HistoryView />);
    expect(root.querySelectorAll('.history-card')).toHaveLength(200);
    await click(button(root, 'Show more (250 older)'));
    expect(root.querySelectorAll('.history-card')).toHaveLength(400);
    const search = root.querySelector('input[type="search"]') as HTMLInputElement;
    await act(() => {
      search.value = 'jpg ';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(root.querySelectorAll('.history-card')).toHaveLength(200);
    expect(root.textContent).toContain('450 of 450 entries match.');
    await act(() => {
      search.value = 'AVIF';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button(root, 'EXPORT CSV (225)'));
    await settled();
    const written = native.callsOf('write_export_file')[0].args as { contents: string; onConflict: unknown };
    expect(written.contents.split('\r\n')).toHaveLength(227);
    expect(root.textContent).toContain('Exported 225 entries to /x/h.csv');
    await click(button(root, 'Clear all history'));
    expect(document.body.textContent).toContain('This permanently removes all 450 entries from your conversion history');
    await click(button(document.body, 'Clear all'));
    expect(useHistoryStore.getState().entries).toEqual([]);
    expect(root.textContent).toContain('NO HISTORY YET');
  });
});

describe('the Presets view', () => {
  const builtin: ConversionPreset = { name: 'Web Optimized', description: 'b', options: defaultOptions(), isBuiltin: true };

  it('imports a file, reports added, replaced and skipped, and reloads', async ({ native }) => {
    const mine = { name: 'Mine', description: 'old', options: defaultOptions(), isBuiltin: false };
    let list: ConversionPreset[] = [builtin, mine];
    native
      .on('get_presets', () => list)
      .on('plugin:dialog|open', '/in/presets.json')
      .on('read_import_file', () =>
        JSON.stringify({ kind: 'presets', presets: [{ name: 'New', options: { format: 'webp' } }, { name: 'Mine', options: { format: 'png' } }, { name: 'web optimized', options: { format: 'jpg' } }] }),
      )
      .on('save_preset', ({ preset }) => void (list = [...list.filter((p) => p.name !== preset.name), preset]));
    useUIStore.setState({ currentView: 'presets' });
    const root = await mount(<PresetsView />);
    await settled();
    await click(button(root, 'Import presets from a file'));
    await settled();
    const dialog = document.querySelector('[aria-labelledby="import-presets-title"]')!;
    expect(dialog.textContent).toContain('From presets.json:');
    expect(dialog.textContent).toContain('1 new preset will be added');
    expect(dialog.textContent).toContain('1 will replace a preset you already have with the same name');
    expect(dialog.textContent).toContain('web optimized — a built-in preset already has this name, and built-in presets are never replaced.');
    await click(button(dialog, 'Import 2 presets'));
    await settled();
    expect(root.textContent).toContain('Imported 2 presets: 1 added, 1 replaced. 1 skipped.');
    expect(root.textContent).toContain('2 saved');
  });
});

describe('the compact converter', () => {
  it('says the conversion was cancelled only after Cancel, and ends the reading state on an error', async ({ native }) => {
    native.on('cancel_conversion', null);
    useImageStore.getState().setCurrentImage({ path: '/p/a.jpg', name: 'a.jpg', width: 4, height: 3, size: 10, format: 'jpg', hasAlpha: false, bitDepth: 8 });
    const root = await mount(<CompactConverter />);
    expect(root.textContent).toContain('4×3 · 10 B · JPG');
    expect(root.textContent).toContain('You choose where to save when you press the button.');
    await act(() => useConversionStore.getState().setIsConverting(true));
    await click(button(root, 'Cancel conversion'));
    await act(() => useConversionStore.getState().setIsConverting(false));
    expect(root.textContent).toContain('Cancelled — nothing was saved.');

    await act(() => useConversionStore.getState().setIsConverting(true));
    await act(() => {
      useConversionStore.getState().setError('Cancelled.');
      useConversionStore.getState().setIsConverting(false);
    });
    expect(root.textContent).not.toContain('Cancelled — nothing was saved.');
    await click(button(root, 'PNG'));
    expect(root.textContent).toContain('PNG is always lossless — there is no quality setting.');
  });
});

describe('a batch row', () => {
  it('names a skip without a reason as left as it was', async ({ native }) => {
    native.on('get_preview_image', 'data:,');
    const row = { path: '/in/a.png', name: 'a.png', status: 'skipped' as const };
    const props = { first: true, last: true, running: true, inRun: true, onMove: () => {}, onRetry: () => {}, onRemove: () => {} };
    expect((await mount(<BatchRow row={row} {...props} />)).textContent).toContain('Skipped — left as it was');
    expect((await mount(<BatchRow row={{ ...row, skipReason: 'exists' }} {...props} />)).textContent).toContain('Skipped — exists');
  });
});
