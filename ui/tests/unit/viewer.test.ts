import { describe, expect, it, vi } from 'vitest';
import { defaultOptions } from '../../src/rules/options';
import { previewKey, usePreviewStore } from '../../src/store/preview';
import { availableArea, displaySize, fitScale, shownSize, viewerScale, zoomIn, zoomOut, zoomText } from '../../src/views/convert/viewerMath';
import { deferred, flush } from '../support/fakeTransport';

describe('the viewer scale', () => {
  it('fits a 4000 × 3000 picture in a 1048 × 748 area at 23%, then zooms by steps', () => {
    const area = availableArea({ width: 1048, height: 748 })!;
    expect(area).toEqual({ width: 1000, height: 700 });
    const scale = viewerScale({ width: 4000, height: 3000 }, area, true, 1);
    expect(scale).toBeCloseTo(0.2333, 3);
    expect(zoomText(scale)).toBe('23%');
    expect(zoomIn(scale)).toBe(0.25);
    expect(zoomOut(scale)).toBe(0.1);
    expect(shownSize({ width: 4000, height: 3000 }, scale)).toEqual({ width: 933, height: 700 });
  });

  it.each([
    ['never enlarges', { width: 200, height: 100 }, { width: 2000, height: 2000 }, 1],
    ['never goes below 5%', { width: 100000, height: 100000 }, { width: 100, height: 100 }, 0.05],
    ['is 1 without a positive size', { width: 0, height: 100 }, { width: 100, height: 100 }, 1],
  ])('fitting %s', (_, base, area, scale) => {
    expect(fitScale(base, area)).toBe(scale);
  });

  it.each([
    [0.05, 0.1, 0.05],
    [8, 8, 6],
    [1, 1.5, 0.75],
    [0.3305, 0.5, 0.25],
  ])('zooms from %s in to %s and out to %s', (from, up, down) => {
    expect([zoomIn(from), zoomOut(from)]).toEqual([up, down]);
  });

  it('uses the zoom when fit is off and ignores an empty area', () => {
    expect(viewerScale({ width: 4000, height: 3000 }, { width: 1000, height: 700 }, false, 3)).toBe(3);
    expect(viewerScale(null, { width: 1000, height: 700 }, true, 3)).toBe(1);
    expect(availableArea({ width: 40, height: 500 })).toBeNull();
  });
});

describe('the size of a rendition', () => {
  it.each([
    ['a 2048 rendition of a 4096 picture', { width: 2048, height: 1366 }, { width: 4096, height: 2731 }, { width: 4096, height: 2731 }],
    ['a turned rendition', { width: 1366, height: 2048 }, { width: 4096, height: 2731 }, { width: 2731, height: 4096 }],
    ['a shape outside 2%', { width: 2048, height: 1500 }, { width: 4096, height: 2731 }, { width: 2048, height: 1500 }],
    ['no expected size', { width: 2048, height: 1366 }, null, { width: 2048, height: 1366 }],
  ])('%s', (_, natural, expected, want) => {
    expect(displaySize(natural, expected)).toEqual(want);
  });
});

describe('the preview store', () => {
  const options = { ...defaultOptions(), format: 'webp' as const, quality: 70 };
  const ready = { dataUrl: 'data:image/webp;base64,AA', encodedSize: 10, width: 4, height: 3, scaled: false };

  it('drops a reply that a newer request or an option change superseded', async ({ native }) => {
    const first = deferred();
    native.on('preview_conversion', () => first.promise).on('cancel_preview', null);
    const store = usePreviewStore.getState();
    store.request('/p/a.jpg', options);
    expect(native.callsOf('preview_conversion')[0].args).toEqual({ inputPath: '/p/a.jpg', options, maxDim: 4096 });
    usePreviewStore.getState().invalidate(previewKey('/p/a.jpg', { ...options, quality: 71 }));
    expect(native.callsOf('cancel_preview')).toHaveLength(1);
    first.resolve(ready);
    await flush();
    expect(usePreviewStore.getState()).toMatchObject({ status: 'idle', key: null, readyCount: 0 });
  });

  it('keeps a preview for options that convert alike, and counts each ready one', async ({ native }) => {
    native.on('preview_conversion', ready);
    usePreviewStore.getState().request('/p/a.jpg', options);
    await flush();
    usePreviewStore.getState().invalidate(previewKey('/p/a.jpg', { ...options, speed: 9, chromaSubsampling: 'Yuv444' }));
    expect(usePreviewStore.getState()).toMatchObject({ status: 'ready', readyCount: 1, preview: ready });
    usePreviewStore.getState().request('/p/a.jpg', options);
    await flush();
    expect(usePreviewStore.getState().readyCount).toBe(2);
    usePreviewStore.getState().clear();
    expect(usePreviewStore.getState()).toMatchObject({ status: 'idle', readyCount: 2 });
    expect(native.callsOf('cancel_preview')).toHaveLength(0);
  });

  it.for([
    ['an empty reply', () => ({ dataUrl: '' }), 'error', 'The preview came back empty.'],
    ['a cancellation', () => Promise.reject('Conversion canceled'), 'idle', null],
    ['a failure', () => Promise.reject('Failed to encode image'), 'error', 'Failed to encode image'],
  ] as const)('ends %s', async ([, reply, status, error], { native }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('preview_conversion', reply);
    usePreviewStore.getState().request('/p/a.jpg', options);
    await flush();
    expect(usePreviewStore.getState()).toMatchObject({ status, error });
  });
});
