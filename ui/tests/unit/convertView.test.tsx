import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConversionResult, ImageInfo } from '../../src/bridge/types';
import { useConversionStore, useImageStore } from '../../src/store/conversion';
import { useHistoryStore } from '../../src/store/history';
import { useOutputStore } from '../../src/store/output';
import { usePreviewStore } from '../../src/store/preview';
import { useSettingsStore } from '../../src/store/settings';
import { useUIStore } from '../../src/store/ui';
import {
  convertCurrent,
  dropPaths,
  loadPicture,
  scheduleEstimate,
  sendOfferToBatch,
  startPictureFollower,
  useConvertViewStore,
} from '../../src/views/convert/convertState';
import { ConvertView } from '../../src/views/convert/ConvertView';
import { defaultOptions } from '../../src/rules/options';
import { deferred, flush } from '../support/fakeTransport';

const info = (path: string, over: Partial<ImageInfo> = {}): ImageInfo => ({
  path,
  name: path.split('/').pop()!,
  width: 1200,
  height: 800,
  size: 200_000,
  format: 'jpg',
  hasAlpha: false,
  bitDepth: 8,
  ...over,
});

const result = (outputPath: string, over: Partial<ConversionResult> = {}): ConversionResult => ({
  inputPath: '/p/sunset.jpg',
  outputPath,
  originalSize: 200_000,
  newSize: 50_000,
  reductionPercent: 75,
  width: 1200,
  height: 800,
  durationMs: 120,
  warnings: [],
  ...over,
});

function withSettings(over: Record<string, unknown> = {}) {
  useSettingsStore.setState({
    isLoaded: true,
    settings: { defaultOptions: defaultOptions(), customPresets: [], theme: 'system', rememberWindowPosition: true, showNotifications: true, playSoundOnComplete: false, openFolderAfterConversion: false, checkForUpdates: true, recentDirectories: [], ...over },
  });
}

let stop: () => void;
beforeEach(() => {
  useConvertViewStore.setState(useConvertViewStore.getInitialState(), true);
  stop = startPictureFollower();
});
afterEach(() => stop());

describe('loading a picture', () => {
  it.for([
    ['/p/notes.txt', 'Unsupported file format: .txt'],
    ['/p/README', "That file has no extension, so Korvane can't tell what kind of image it is."],
    ['/p/.png', "That file has no extension, so Korvane can't tell what kind of image it is."],
  ] as const)('refuses %s without asking the native side', async ([path, text], { native }) => {
    await loadPicture(path);
    expect(useConversionStore.getState().error).toBe(text);
    expect(native.calls).toEqual([]);
  });

  it('shows only the newest of two loads', async ({ native }) => {
    const a = deferred();
    native.on('get_image_info', ({ path }) => (path === '/p/a.jpg' ? a.promise : info(path)));
    const first = loadPicture('/p/a.jpg');
    await loadPicture('/p/b.jpg');
    a.resolve(info('/p/a.jpg'));
    await first;
    expect(useImageStore.getState().currentImage?.path).toBe('/p/b.jpg');
    expect(useConvertViewStore.getState().decoding).toBe(false);
  });

  it('words a failed load with the file name and keeps the picture shown', async ({ native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useImageStore.getState().setCurrentImage(info('/p/a.jpg'));
    native.on('get_image_info', () => Promise.reject('Failed to decode image: Not a JPEG file: starts with 0xff 0xd8'));
    await loadPicture('/p/garbage.jpg');
    expect(useConversionStore.getState().error).toBe(
      "Couldn't load garbage.jpg: This image couldn't be read — it may be damaged, or saved in a variant of the format that isn't supported (Not a JPEG file: starts with 0xff 0xd8).",
    );
    expect(useImageStore.getState().currentImage?.path).toBe('/p/a.jpg');
  });
});

describe('dropping', () => {
  it.each([
    [['/p/photos'], { isFolder: true, first: null, paths: ['/p/photos'] }],
    [['/p/notes.txt', '/p/b.png', '/p/c.doc'], { isFolder: false, first: '/p/b.png', paths: ['/p/notes.txt', '/p/b.png', '/p/c.doc'] }],
    [['/p/a.png', '', 7, '/p/./a.png', '/p/b.png'], { isFolder: false, first: '/p/a.png', paths: ['/p/a.png', '/p/b.png'] }],
  ])('offers Batch for %j', (paths, offer) => {
    dropPaths(paths as unknown[]);
    expect(useConvertViewStore.getState().batchOffer).toEqual(offer);
  });

  it('loads one file dropped twice, and says a dotted folder is unsupported', async ({ native }) => {
    native.on('get_image_info', ({ path }) => info(path));
    dropPaths(['/p/a.png', '/p/a.png']);
    await flush();
    expect(useImageStore.getState().currentImage?.path).toBe('/p/a.png');
    dropPaths(['/p/photos.2024']);
    expect(useConversionStore.getState().error).toBe('Unsupported file format: .2024');
  });

  it('sends the offered files to the Batch view', async ({ native }) => {
    native.on('get_image_info', ({ path }) => info(path));
    dropPaths(['/p/a.png', '/p/b.png']);
    sendOfferToBatch();
    await flush();
    expect(useUIStore.getState().currentView).toBe('batch');
    const { useBatchStore } = await import('../../src/store/batch');
    expect(useBatchStore.getState().files.map((f) => f.path)).toEqual(['/p/a.png', '/p/b.png']);
    expect(useConvertViewStore.getState().batchOffer).toBeNull();
  });
});

describe('the size estimate', () => {
  it('asks once, 300 ms after the last change, and drops a superseded reply', async ({ native }) => {
    vi.useFakeTimers();
    try {
      native.on('estimate_size', ({ options }) => ({ estimatedSize: options.quality, estimatedReduction: 10, outputWidth: 1, outputHeight: 1 }));
      const options = defaultOptions();
      scheduleEstimate('/p/a.jpg', { ...options, quality: 50 });
      vi.advanceTimersByTime(200);
      scheduleEstimate('/p/a.jpg', { ...options, quality: 60 });
      vi.advanceTimersByTime(299);
      expect(native.callsOf('estimate_size')).toHaveLength(0);
      vi.advanceTimersByTime(1);
      await vi.runAllTimersAsync();
      expect(native.callsOf('estimate_size')).toHaveLength(1);
      expect(useConvertViewStore.getState()).toMatchObject({ estimating: false, estimate: { value: { estimatedSize: 60 } } });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the convert action', () => {
  beforeEach(() => {
    withSettings();
    useImageStore.getState().setCurrentImage(info('/p/sunset.jpg'));
    useOutputStore.setState({ destination: 'source' });
    useConversionStore.getState().setOptions({ format: 'webp', quality: 70 });
  });

  it('saves next to the original, then records the totals, the history and the comparison', async ({ native }) => {
    native.on('convert_image', (args) => result(args.outputPath));
    await convertCurrent();
    expect(native.callsOf('convert_image')[0].args).toEqual({
      inputPath: '/p/sunset.jpg',
      outputPath: '/p/sunset.webp',
      options: expect.objectContaining({ format: 'webp', quality: 70 }),
    });
    expect(useUIStore.getState()).toMatchObject({ sessionFilesConverted: 1, sessionBytesSaved: 150_000 });
    expect(useHistoryStore.getState().entries[0]).toMatchObject({
      inputName: 'sunset.jpg',
      outputPath: '/p/sunset.webp',
      outputFormat: 'webp',
      type: 'single',
    });
    expect(useHistoryStore.getState().entries[0].tool).toBeUndefined();
    expect(useImageStore.getState()).toMatchObject({ comparisonPath: '/p/sunset.webp' });
    expect(useImageStore.getState().comparisonUrl).toMatch(/^\/asset\/%2Fp%2Fsunset\.webp\?v=\d+$/);
    expect(useConversionStore.getState()).toMatchObject({ isConverting: false, error: null, lastResult: { outputPath: '/p/sunset.webp' } });
  });

  it('asks where to save, replaces there, and ends silently when the dialog is cancelled', async ({ native }) => {
    useOutputStore.setState({ destination: 'ask' });
    native.on('plugin:dialog|save', null);
    await convertCurrent();
    expect(native.callsOf('plugin:dialog|save')[0].args).toEqual({ defaultPath: 'sunset.webp', filters: [{ name: 'WEBP', extensions: ['webp'] }] });
    expect(native.callsOf('convert_image')).toHaveLength(0);
    expect(useConversionStore.getState()).toMatchObject({ isConverting: false, error: null, lastResult: null });

    native.on('plugin:dialog|save', '/chosen/x.webp').on('convert_image', (args) => result(args.outputPath));
    await convertCurrent();
    expect(native.callsOf('convert_image')[0].args).toMatchObject({ outputPath: '/chosen/x.webp', onConflict: 'overwrite' });
  });

  it('shows nothing but the cancelled card for a cancellation', async ({ native }) => {
    native.on('convert_image', () => Promise.reject('Conversion cancelled'));
    await convertCurrent();
    expect(useConvertViewStore.getState().cancelled).toBe(true);
    expect(useConversionStore.getState()).toMatchObject({ error: null, lastResult: null });
    expect(useHistoryStore.getState().entries).toEqual([]);
    expect(useUIStore.getState().sessionFilesConverted).toBe(0);
  });

  it('records a conversion of a picture that is no longer shown, but shows no result', async ({ native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const reply = deferred<ConversionResult>();
    native.on('convert_image', () => reply.promise);
    const running = convertCurrent();
    await flush();
    useImageStore.getState().setCurrentImage(info('/p/other.jpg'));
    reply.resolve(result('/p/sunset.webp'));
    await running;
    expect(useHistoryStore.getState().entries).toHaveLength(1);
    expect(useConversionStore.getState().lastResult).toBeNull();
    expect(useImageStore.getState().comparisonUrl).toBeNull();

    native.on('convert_image', () => Promise.reject('Failed to write output file: disk on fire'));
    useImageStore.getState().setCurrentImage(info('/p/sunset.jpg'));
    const failing = convertCurrent();
    useImageStore.getState().setCurrentImage(info('/p/other.jpg'));
    await failing;
    expect(useConversionStore.getState().error).toBe(
      'sunset.jpg: Couldn\'t write the output file (disk on fire). Check that the destination folder exists and is writable.',
    );
  });

  it('refuses a naming rule with a problem, and waits for a preview being made', async ({ native }) => {
    useOutputStore.getState().setNaming({ mode: 'suffix', suffix: 'a/b' });
    await convertCurrent();
    expect(useConversionStore.getState().error).toMatch(/^Check the file name first — Can't contain/);
    useOutputStore.getState().setNaming({ mode: 'keep' });
    usePreviewStore.setState({ status: 'loading' });
    await convertCurrent();
    expect(native.calls).toEqual([]);
  });

  it('opens the folder after saving when the setting says so, and words a failure', async ({ native }) => {
    withSettings({ openFolderAfterConversion: true });
    native.on('convert_image', (args) => result(args.outputPath)).on('open_path', () => Promise.reject('Failed to open path: no file manager'));
    await convertCurrent();
    expect(native.callsOf('open_path')[0].args).toEqual({ path: '/p/sunset.webp' });
    expect(useConversionStore.getState().error).toBe("Couldn't open the folder: Failed to open path: no file manager");
  });
});

describe('the Convert view on screen', () => {
  let host: HTMLElement;
  afterEach(() => render(null, host));

  it('shows the picture facts, the estimate and the sentences of an empty screen', async ({ native }) => {
    withSettings();
    native.on('estimate_size', { estimatedSize: 34_000, estimatedReduction: 34.5, outputWidth: 1200, outputHeight: 800 });
    host = document.createElement('div');
    document.body.append(host);
    await act(() => render(<ConvertView />, host));
    expect(host.textContent).toContain('Drop your image here!');
    expect(host.textContent).toContain('For example: photo.avif');
    expect(host.textContent).toContain('No image selected');
    vi.useFakeTimers();
    try {
      await act(() => useImageStore.getState().setCurrentImage(info('/p/sunset-field.jpg', { hasAlpha: true, bitDepth: 16 })));
      await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    } finally {
      vi.useRealTimers();
    }
    await act(flush);
    const facts = host.querySelector('.image-facts')!.textContent;
    expect(facts).toBe('Size:1200x800File:195.31 KBFormat:JPGColor:16-bit+Alpha');
    expect(host.querySelector('.size-card')!.textContent).toContain('~34.5% SMALLER!');
    expect(host.textContent).toContain('Suggested name: sunset-field.avif — you choose the folder when you save.');
    expect(host.querySelector('[role="tab"][aria-selected="true"]')!.textContent).toBe('Original');
    expect((host.querySelector('[role="tab"]:nth-child(3)') as HTMLButtonElement).disabled).toBe(true);
  });
});
