import { describe, expect, it, vi } from 'vitest';
import {
  builtinSizes,
  checkSizes,
  createSizesStore,
  DUPLICATE_SUFFIX,
  MAX_CUSTOM,
  multiSizeOptions,
  nextCustomSuffix,
  readStoredSizes,
  sizeSpecs,
  type SizeEntry,
} from '../../src/views/multisize/sizes';
import { multiSizeHistoryEntry, multiSizeResults } from '../../src/views/multisize/results';

const custom = (n: number, p: Partial<SizeEntry> = {}): SizeEntry => ({
  id: `c${n}`,
  name: `Custom ${n}`,
  width: 800,
  height: null,
  suffix: `_c${n}`,
  quality: null,
  mode: 'fit',
  enabled: true,
  builtin: false,
  ...p,
});

describe('reading the stored list', () => {
  it('starts with the six built-ins, four ticked', () => {
    const rows = readStoredSizes(undefined);
    expect(rows.map((r) => [r.id, r.enabled])).toEqual([
      ['thumb', true],
      ['small', true],
      ['medium', true],
      ['large', true],
      ['xl', false],
      ['original', false],
    ]);
  });

  it('keeps the first 50 of 60 readable custom rows', () => {
    const rows = readStoredSizes({ custom: Array.from({ length: 60 }, (_, i) => custom(i + 1)), builtins: {} });
    expect(rows).toHaveLength(6 + MAX_CUSTOM);
    expect(rows.at(-1)!.id).toBe('c50');
  });

  it('drops rows with a built-in, repeated, empty or missing id, or no text suffix; the others count toward 50', () => {
    const stored = [
      custom(1, { id: 'thumb' }),
      custom(2),
      custom(3, { id: 'c2' }),
      custom(4, { id: '' }),
      { ...custom(5), suffix: 5 },
      'not a row',
      { ...custom(6), id: undefined },
      custom(7),
    ];
    expect(readStoredSizes({ custom: stored }).slice(6).map((r) => r.id)).toEqual(['c2', 'c7']);
  });

  it('reads each field of a custom row by its own rule', () => {
    const [row] = readStoredSizes({
      custom: [{ id: 'x', name: '  ', width: 0, height: 16385, suffix: ' _x ', quality: 101, mode: 'COVER', enabled: 'no' }],
    }).slice(6);
    expect(row).toEqual({ id: 'x', name: 'Custom', width: null, height: null, suffix: ' _x ', quality: null, mode: 'fit', enabled: true, builtin: false });
    const [other] = readStoredSizes({
      custom: [{ id: 'y', name: 'Big', width: 16384, height: 1.5, suffix: '', quality: 100, mode: 'cover', enabled: false }],
    }).slice(6);
    expect(other).toMatchObject({ name: 'Big', width: 16384, height: null, quality: 100, mode: 'cover', enabled: false });
  });

  it('takes only the tick and a quality of 1 to 100 for built-ins, never their sizes', () => {
    const rows = readStoredSizes({
      builtins: {
        thumb: { enabled: false, quality: 0, width: 9 },
        small: { enabled: 'yes', quality: 101 },
        medium: { quality: 55 },
        xl: { enabled: true, quality: 100 },
        original: 'x',
      },
    });
    expect(rows.slice(0, 6).map((r) => [r.id, r.enabled, r.quality, r.width])).toEqual([
      ['thumb', false, null, 150],
      ['small', true, null, 300],
      ['medium', true, 55, 600],
      ['large', true, null, 1200],
      ['xl', true, 100, 1920],
      ['original', false, null, null],
    ]);
  });

  it('goes back to the built-ins for another version, and stores no built-in name or size', () => {
    localStorage.setItem('korvane-sizes', JSON.stringify({ state: { custom: [custom(1)], builtins: {} }, version: 2 }));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(createSizesStore().getState().sizes).toEqual(builtinSizes());
    expect(error).toHaveBeenCalled();

    localStorage.setItem('korvane-sizes', JSON.stringify({ state: { custom: [custom(1)], builtins: { xl: { enabled: true } } }, version: 1 }));
    const store = createSizesStore();
    expect(store.getState().sizes.map((r) => r.id)).toEqual(['thumb', 'small', 'medium', 'large', 'xl', 'original', 'c1']);
    store.getState().update('thumb', { width: 10, name: 'Huge', quality: 90, enabled: false });
    const saved = JSON.parse(localStorage.getItem('korvane-sizes')!);
    expect(saved.version).toBe(1);
    expect(saved.state.builtins.thumb).toEqual({ enabled: false, quality: 90 });
    expect(saved.state.custom).toEqual([custom(1)]);
    expect(store.getState().sizes[0]).toMatchObject({ width: 150, name: 'Thumbnail (150×150)' });
  });
});

describe('changing the list', () => {
  it('adds custom rows with the next free suffix, up to 50, and resets to the built-ins', () => {
    localStorage.clear();
    const store = createSizesStore();
    store.setState({ sizes: [...builtinSizes(), custom(1, { suffix: '_custom1' }), custom(3, { suffix: ' _CUSTOM3 ' })] });
    expect(nextCustomSuffix(store.getState().sizes)).toBe('_custom2');
    expect(store.getState().addCustom()).toBe(true);
    expect(store.getState().sizes.at(-1)).toMatchObject({ name: 'Custom 3', width: 800, height: null, suffix: '_custom2', enabled: true });
    expect(store.getState().sizes.at(-1)!.id).toMatch(/^custom-[0-9a-z]+-\d+$/);
    while (store.getState().sizes.length < 6 + MAX_CUSTOM) store.getState().addCustom();
    expect(store.getState().addCustom()).toBe(false);
    store.getState().remove('thumb');
    store.getState().remove('c1');
    expect(store.getState().sizes).toHaveLength(6 + MAX_CUSTOM - 1);
    store.getState().update('small', { quality: 40 });
    store.getState().resetToBuiltins();
    expect(store.getState().sizes).toEqual(builtinSizes());
  });
});

describe('checkSizes', () => {
  const rows = (...custom: SizeEntry[]) => [...builtinSizes(), ...custom];
  it('finds nothing wrong with the built-ins', () => expect(checkSizes(builtinSizes()).size).toBe(0));

  it('marks both rows of a repeated suffix, in any case, until one is unticked', () => {
    const list = rows(custom(1, { suffix: '_web' }), custom(2, { suffix: ' _WEB' }));
    expect([...checkSizes(list)]).toEqual([
      [6, [DUPLICATE_SUFFIX]],
      [7, [DUPLICATE_SUFFIX]],
    ]);
    list[7] = { ...list[7], enabled: false };
    expect(checkSizes(list).size).toBe(0);
  });

  it('checks ticked rows only, problems in order', () => {
    const bad = custom(1, { width: 0, height: 2.5, suffix: '_small' });
    expect(checkSizes(rows(bad)).get(6)).toEqual([
      'Width must be a whole number from 1 to 16384.',
      'Height must be a whole number from 1 to 16384.',
      DUPLICATE_SUFFIX,
    ]);
    expect(checkSizes(rows({ ...bad, enabled: false })).size).toBe(0);
    expect(checkSizes(rows(custom(1, { suffix: 'a:b' }))).get(6)).toEqual([
      'Suffix: Can\'t contain any of these characters: \\ / : * ? " < > |',
    ]);
  });
});

describe('the request', () => {
  it('sends ticked rows in order with their mode, suffix and quality', () => {
    const list = builtinSizes().map((r) => (r.id === 'original' ? { ...r, enabled: true } : r));
    list[1] = { ...list[1], quality: 55 };
    list.push(custom(1, { width: null, height: 400, mode: 'cover', suffix: ' _tall ' }));
    list.push(custom(2, { width: 300, height: 400, mode: 'cover', quality: 20 }));
    list.push(custom(3, { enabled: false }));
    const specs = sizeSpecs(list, 'webp');
    expect(specs.map((s) => [s.name, s.width, s.height, s.suffix, s.quality, s.mode])).toEqual([
      ['Thumbnail (150×150)', 150, 150, '_thumb', null, 'cover'],
      ['Small (300w)', 300, null, '_small', 55, 'fit'],
      ['Medium (600w)', 600, null, '_medium', null, 'fit'],
      ['Large (1200w)', 1200, null, '_large', null, 'fit'],
      ['Original', null, null, '_original', null, 'fit'],
      ['Custom 1', null, 400, '_tall', null, 'fit'],
      ['Custom 2', 300, 400, '_c2', 20, 'cover'],
    ]);
    expect(sizeSpecs(list, 'png').every((s) => s.quality === null)).toBe(true);
    expect(multiSizeOptions('png', 80)).toMatchObject({ format: 'png', quality: 80, lossless: true, speed: 6, preventUpscale: true });
    expect(multiSizeOptions('avif', 80).lossless).toBe(false);
  });

  it('adds up a reply for the totals and the history', () => {
    const success = (name: string, originalSize: number, newSize: number, warnings: string[] = []) => ({
      inputPath: '/in/a.jpg',
      outputPath: `/out/${name}`,
      originalSize,
      newSize,
      width: 1,
      height: 1,
      durationMs: 1,
      reductionPercent: 0,
      warnings,
    });
    const results = multiSizeResults({
      successful: [success('a_thumb.avif', 1000, 100, ['w1']), success('a_small.avif', 1000, 300, ['w2', 'w1'])],
      failed: [{ path: '/out/a_large.avif', error: 'x' }],
      cancelled: true,
    });
    expect(results).toMatchObject({ newTotal: 400, originalSize: 1000, warnings: ['w1', 'w2'] });
    expect(multiSizeHistoryEntry('/in/a.jpg', '/out', 'avif', results, 50)).toMatchObject({
      tool: 'multisize',
      inputName: 'a.jpg → 2 sizes',
      outputPath: '/out',
      originalSize: 1000,
      newSize: 400,
      batchInfo: { totalFiles: 3, successCount: 2, errorCount: 1 },
    });
    expect(multiSizeHistoryEntry('/in/a.jpg', '/out', 'avif', multiSizeResults({}), 5)).toBeNull();
  });
});
