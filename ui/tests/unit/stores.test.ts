import { HOST } from '../../src/bridge/hostNames';
import { describe, expect, it, vi } from 'vitest';
import { defaultOptions } from '../../src/rules/options';
import { useHistoryStore, batchHistoryEntry, toolHistoryEntry, type HistoryEntry } from '../../src/store/history';
import { restoreSession } from '../../src/store/session';
import { useSettingsStore } from '../../src/store/settings';
import { useUIStore } from '../../src/store/ui';
import { useConversionStore, useImageStore } from '../../src/store/conversion';
import { useWatchStore } from '../../src/store/watch';
import { deferred, flush } from '../support/fakeTransport';
import type { AppSettings, ConversionResult, ImageInfo } from '../../src/bridge/types';

const saved = (key: string, state: unknown, version: unknown = 0) =>
  localStorage.setItem(key, JSON.stringify({ state, version }));

const settings = (over: Partial<AppSettings> = {}): AppSettings =>
  ({
    defaultOptions: defaultOptions(),
    customPresets: [],
    theme: 'system',
    rememberWindowPosition: true,
    showNotifications: true,
    playSoundOnComplete: false,
    openFolderAfterConversion: false,
    checkForUpdates: true,
    recentDirectories: [],
    ...over,
  }) as AppSettings;

describe('the UI store in local storage', () => {
  it('checks every saved field on its own', async () => {
    saved('korvane-ui', {
      theme: 'purple',
      startupMode: 'Resume',
      lastSession: [1],
      compactMode: 'yes',
      compactRestoreSize: { width: 900, height: 800 },
      compactRestoreMaximized: 1,
    });
    await useUIStore.persist.rehydrate();
    const s = useUIStore.getState();
    expect([s.theme, s.startupMode, s.lastSession, s.compactMode, s.compactRestoreSize, s.compactRestoreMaximized]).toEqual([
      'system',
      'defaults',
      null,
      false,
      null,
      false,
    ]);

    saved('korvane-ui', {
      theme: 'dark',
      startupMode: 'resume',
      lastSession: { view: 'batch' },
      compactMode: true,
      compactRestoreSize: { width: 1600.4, height: 1000 },
      compactRestoreMaximized: true,
    });
    await useUIStore.persist.rehydrate();
    expect(useUIStore.getState()).toMatchObject({
      theme: 'dark',
      startupMode: 'resume',
      lastSession: { view: 'batch' },
      compactMode: true,
      compactRestoreSize: { width: 1600, height: 1000 },
      compactRestoreMaximized: true,
    });
  });

  it('saves only the persisted fields, whole, on every change', () => {
    useUIStore.getState().setNotice({ tone: 'info', message: 'x' });
    useUIStore.getState().setTheme('dark');
    const stored = JSON.parse(localStorage.getItem('korvane-ui')!);
    expect(stored).toEqual({
      state: {
        theme: 'dark',
        startupMode: 'defaults',
        lastSession: null,
        compactMode: false,
        compactRestoreSize: null,
        compactRestoreMaximized: false,
      },
      version: 0,
    });
    expect(document.documentElement.className).toBe('dark');
  });

  it('leaves the defaults for text that is not JSON, and only logs a write that throws', async () => {
    localStorage.setItem('korvane-ui', '{not json');
    await useUIStore.persist.rehydrate();
    expect(useUIStore.getState().theme).toBe('system');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => useUIStore.getState().setTheme('light')).not.toThrow();
    expect(useUIStore.getState().theme).toBe('light');
    expect(warn).toHaveBeenCalled();
  });

  it('keeps exactly one theme class on the root element', () => {
    const ui = useUIStore.getState();
    for (const theme of ['dark', 'light', 'system', 'dark'] as const) {
      ui.setTheme(theme);
      const classes = [...document.documentElement.classList];
      expect(classes.filter((c) => c === 'dark' || c === 'light')).toHaveLength(1);
    }
  });

  it('adds only finite positive session numbers', () => {
    const ui = useUIStore.getState();
    ui.addSessionStats(100, 1);
    ui.addSessionStats(-5, NaN);
    ui.addSessionStats(Infinity, 2);
    expect(useUIStore.getState()).toMatchObject({ sessionBytesSaved: 100, sessionFilesConverted: 3 });
  });
});

describe('history', () => {
  it('drops a history saved under another version', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    saved('korvane-history', { entries: [{ id: 'a' }] }, 1);
    await useHistoryStore.persist.rehydrate();
    expect(useHistoryStore.getState().entries).toEqual([]);
    expect(error).toHaveBeenCalledWith("State loaded from storage couldn't be migrated since no migrate function was provided");
  });

  it('keeps the newest 1000 entries', () => {
    const add = useHistoryStore.getState().addEntry;
    for (let i = 0; i < 1001; i++) add({ id: String(i) } as HistoryEntry);
    const entries = useHistoryStore.getState().entries;
    expect(entries).toHaveLength(1000);
    expect(entries[0].id).toBe('1000');
    expect(entries.at(-1)!.id).toBe('1');
    useHistoryStore.getState().removeEntry('1000');
    expect(useHistoryStore.getState().entries[0].id).toBe('999');
  });

  const result = (inputPath: string, outputPath: string, originalSize = 1000, newSize = 400) =>
    ({ inputPath, outputPath, originalSize, newSize, warnings: [] }) as unknown as ConversionResult;

  it('builds a batch entry from the reply', () => {
    const entry = batchHistoryEntry({
      id: 'x',
      timestamp: 5,
      paths: ['/p/a.jpg', '/p/./b.jpg', '/p/c.jpg'],
      outputDir: null,
      format: 'avif',
      summary: { successful: [result('/p/a.jpg', '/o/a.avif'), result('/p/b.jpg', '/o/b.avif')], failed: [{ path: '/p/c.jpg', error: 'x' }] },
      durationMs: 10,
      label: 'Web',
    });
    expect(entry).toMatchObject({
      inputPath: '/p',
      inputName: 'Web: p (3 files)',
      outputPath: '/o',
      originalSize: 2000,
      newSize: 800,
      reductionPercent: 60,
      type: 'batch',
      tool: 'batch',
      batchInfo: { totalFiles: 3, successCount: 2, errorCount: 1, inputFolder: '/p', outputFolder: '/o' },
    });
    const mixed = batchHistoryEntry({
      id: 'y',
      timestamp: 5,
      paths: ['/p/a.jpg', '/q/b.jpg'],
      outputDir: null,
      format: 'png',
      summary: { successful: [result('/p/a.jpg', '/p/a.png')] },
      durationMs: 1,
      tool: 'macro',
    });
    expect(mixed).toMatchObject({ inputName: 'Several folders (1 file)', inputPath: '/p/a.jpg', outputPath: '/p', tool: 'macro' });
    expect(batchHistoryEntry({ id: 'z', timestamp: 0, paths: ['/a'], outputDir: null, format: 'png', summary: {}, durationMs: 0 })).toBeNull();
  });

  it('builds a generator entry', () => {
    expect(
      toolHistoryEntry({
        id: 'g',
        timestamp: 1,
        tool: 'webassets',
        what: 'favicons',
        sourcePath: '/s/logo.png',
        outputDir: '/o',
        format: 'png',
        successCount: 3,
        errorCount: -2,
        sourceSize: 100,
        outputSize: NaN,
        durationMs: -5,
      }),
    ).toMatchObject({
      inputName: 'logo.png → favicons',
      newSize: 0,
      reductionPercent: 100,
      durationMs: 0,
      batchInfo: { totalFiles: 3, successCount: 3, errorCount: 0, inputFolder: '/s', outputFolder: '/o' },
    });
    expect(toolHistoryEntry({ successCount: 0, errorCount: 0 } as never)).toBeNull();
  });
});

describe('the settings store', () => {
  it('refuses changes before the first load and after a failed one', async ({ native }) => {
    const load = deferred<AppSettings>();
    native.on('get_settings', () => load.promise);
    const loading = useSettingsStore.getState().load();
    expect(await useSettingsStore.getState().update({ theme: 'dark' })).toBe(false);
    expect(useSettingsStore.getState().error).toBeNull();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    load.reject('Failed to read file metadata');
    await loading;
    const loadError = useSettingsStore.getState().error;
    expect(loadError).toBe(
      'Couldn\'t load your settings: Couldn\'t open this file. Changes can\'t be saved until this is fixed — "Reset to defaults" on the Output tab usually does it.',
    );
    expect(await useSettingsStore.getState().update({ theme: 'dark' })).toBe(false);
    expect(useSettingsStore.getState().error).toBe(loadError);
  });

  it('rolls back only the fields of a failed change', async ({ native }) => {
    native.on('get_settings', () => settings());
    await useSettingsStore.getState().load();
    const first = deferred();
    const second = deferred();
    const saves = [first, second];
    native.on('save_settings', () => saves.shift()!.promise);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('get_settings', () => Promise.reject('offline'));

    const a = useSettingsStore.getState().update({ showNotifications: false });
    const b = useSettingsStore.getState().update({ theme: 'dark', playSoundOnComplete: true });
    expect(useSettingsStore.getState().settings).toMatchObject({ showNotifications: false, theme: 'dark' });
    first.resolve(undefined);
    second.reject('Failed to write output file: disk (os error 28)');
    expect(await a).toBe(true);
    expect(await b).toBe(false);
    expect(useSettingsStore.getState().settings).toMatchObject({
      showNotifications: false,
      theme: 'system',
      playSoundOnComplete: false,
    });
    expect(useSettingsStore.getState().error).toBe(
      "Couldn't save your settings: Couldn't save the file — the disk is full. Free up some space and try again.",
    );
  });

  it('overlays what it reads again after a failed save', async ({ native }) => {
    native.on('get_settings', () => settings());
    await useSettingsStore.getState().load();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('save_settings', () => Promise.reject('nope'));
    native.on('get_settings', () => settings({ theme: 'light' }));
    expect(await useSettingsStore.getState().update({ theme: 'dark' })).toBe(false);
    expect(useSettingsStore.getState().settings!.theme).toBe('light');
  });

  it('resets after a failed load with only the reset fields', async ({ native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('get_settings', () => Promise.reject('broken'));
    await useSettingsStore.getState().load();
    native.on('save_settings', () => undefined);
    expect(await useSettingsStore.getState().reset()).toBe(true);
    expect(native.callsOf('save_settings')[0].args.settings).toEqual(settings());
    expect(useSettingsStore.getState().error).toBeNull();
  });

  it('keeps presets, macros and background settings on reset', async ({ native }) => {
    const before = settings({
      theme: 'dark',
      defaultOutputDir: '/o',
      windowSize: { w: 1 },
      customPresets: [{ name: 'p' } as never],
      customMacros: [],
      runInBackground: true,
      launchAtLogin: true,
    });
    native.on('get_settings', () => before);
    await useSettingsStore.getState().load();
    native.on('save_settings', () => undefined);
    await useSettingsStore.getState().reset();
    const sent = native.callsOf('save_settings')[0].args.settings as AppSettings;
    expect(sent).not.toHaveProperty('defaultOutputDir');
    expect(sent).not.toHaveProperty('windowSize');
    expect(sent).toMatchObject({ theme: 'system', customPresets: [{ name: 'p' }], runInBackground: true, launchAtLogin: true });
  });
});

describe('conversion, picture and session', () => {
  it('resets options to the checked settings defaults', async ({ native }) => {
    native.on('get_settings', () => settings({ defaultOptions: { format: 'jpeg' } as never }));
    await useSettingsStore.getState().load();
    useConversionStore.getState().resetOptions();
    expect(useConversionStore.getState().options).toEqual({ ...defaultOptions(), format: 'jpg' });
    useConversionStore.getState().setOptions({ quality: 10 });
    expect(useConversionStore.getState().options.quality).toBe(10);
  });

  it('keeps the comparison only for the same picture', () => {
    const img = useImageStore.getState();
    img.setCurrentImage({ path: '/a.png' } as ImageInfo);
    img.setComparisonUrl('data:x', '/a.png');
    img.setCurrentImage({ path: '/a.png', width: 2 } as ImageInfo);
    expect(useImageStore.getState().comparisonPath).toBe('/a.png');
    img.setCurrentImage({ path: '/b.png' } as ImageInfo);
    expect(useImageStore.getState()).toMatchObject({ comparisonUrl: null, comparisonPath: null });
    img.setComparisonUrl('data:y');
    expect(useImageStore.getState().comparisonPath).toBeNull();
  });

  it('restores a session only in resume mode, field by field', () => {
    const options = { ...defaultOptions(), format: 'png' };
    expect(restoreSession('defaults', { view: 'batch' })).toEqual({ view: 'convert', options: null, outputDir: null, batchOutputDir: null });
    expect(restoreSession('resume', { view: 'settings', options: { format: 'gif' }, outputDir: '  ', batchOutputDir: '/b' })).toEqual({
      view: 'convert',
      options: null,
      outputDir: null,
      batchOutputDir: '/b',
    });
    expect(restoreSession('resume', { view: 'history', options, outputDir: '/o' })).toEqual({
      view: 'history',
      options,
      outputDir: '/o',
      batchOutputDir: null,
    });
  });
});

describe('the watch store', () => {
  const status = { watchDir: '/w', paused: false } as never;

  it('keeps 200 log lines, newest first', () => {
    for (let i = 0; i < 205; i++) useWatchStore.getState().pushEvent({ kind: 'skipped', inputPath: `/w/${i}`, reason: 'r' });
    const events = useWatchStore.getState().events;
    expect(events).toHaveLength(200);
    expect(events[0].event.inputPath).toBe('/w/204');
    expect(events[0].id).toBeGreaterThan(events[1].id);
  });

  it('announces a problem with the watched folder at once', async ({ native }) => {
    native.on(HOST.notificationPermission, true).on(HOST.notificationShow, undefined);
    native.on('get_watch_status', status);
    useWatchStore.setState({ status });
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    useWatchStore.getState().pushEvent({ kind: 'error', inputPath: '/w/', error: 'The output folder can\'t be reached.' });
    await flush();
    expect(native.callsOf(HOST.notificationShow)[0].args).toEqual({
      title: 'Watch folder needs attention',
      body: "The output folder can't be reached.",
    });
    expect(native.callsOf('get_watch_status')).toHaveLength(1);
  });

  it('words refresh, start and stop failures', async ({ native }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    native.on('get_watch_status', () => Promise.reject('offline'));
    await useWatchStore.getState().refresh(true);
    expect(useWatchStore.getState().error).toBeNull();
    expect(warn).toHaveBeenCalledWith('get_watch_status failed:', 'offline');
    await useWatchStore.getState().refresh();
    expect(useWatchStore.getState().error).toBe("Couldn't check the watch folder: offline");

    native.on('start_watch_folder', () => Promise.reject("The output folder can't be the watched folder or inside it"));
    expect(await useWatchStore.getState().start({} as never)).toBe(false);
    expect(useWatchStore.getState()).toMatchObject({
      isStarting: false,
      error: "The output folder can't be the watched folder or inside it.",
    });
    native.on('start_watch_folder', status);
    expect(await useWatchStore.getState().start({} as never)).toBe(true);
    expect(useWatchStore.getState()).toMatchObject({ status, error: null });

    native.on('stop_watch_folder', () => Promise.reject('No watch'));
    await useWatchStore.getState().stop();
    expect(useWatchStore.getState().error).toBe("Couldn't stop watching: No watch");
    native.on('stop_watch_folder', null);
    await useWatchStore.getState().stop();
    expect(useWatchStore.getState()).toMatchObject({ status: null, error: null });
  });
});
