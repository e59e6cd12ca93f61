import { describe, expect, it } from 'vitest';
import type { ConversionOptions } from '../../src/bridge/types';
import {
  checkOptions,
  defaultOptions,
  describeOptions,
  describeResize,
  normalizeOptions,
  optionsKey,
  optionsOrDefaults,
  resizeStartValues,
  sameOptions,
} from '../../src/rules/options';

const reason = (value: unknown) => {
  const r = checkOptions(value);
  return r.ok ? null : r.reason;
};

describe('checkOptions', () => {
  it('fills every missing field with its default and reads "jpeg" as jpg', () => {
    expect(checkOptions({ format: 'JPEG' })).toEqual({ ok: true, options: { ...defaultOptions(), format: 'jpg' } });
  });

  it.each([
    [null, 'it has no conversion settings'],
    [[1], 'it has no conversion settings'],
    [{}, "it doesn't say which format to convert to"],
    [{ format: 'gif' }, '"gif" isn\'t an output format Korvane can write'],
    [{ format: 'avif', quality: 80.5 }, 'the quality must be a whole number from 1 to 100'],
    [{ format: 'avif', quality: '80' }, 'the quality must be a whole number from 1 to 100'],
    [{ format: 'avif', speed: 11 }, 'the speed must be a whole number from 1 to 10'],
    [{ format: 'avif', lockAspectRatio: 'yes' }, 'the "lockAspectRatio" switch must be on or off'],
    [{ format: 'jpg', chromaSubsampling: 'Yuv411' }, "the colour detail (chroma) setting isn't one Korvane knows"],
    [{ format: 'png', resizeAlgorithm: 'magic' }, "the resize method isn't one Korvane knows"],
    [{ format: 'avif', resize: 'big' }, "the resize setting isn't in a form Korvane understands"],
    [{ format: 'avif', resize: { type: 'percentage', value: 0 } }, 'the resize percentage must be a whole number from 1 to 100'],
    [
      { format: 'avif', resize: { type: 'fitWithin', maxWidth: 20000, maxHeight: 10 } },
      'the resize width must be a whole number from 1 to 16384',
    ],
    [{ format: 'avif', resize: { type: 'cover', width: 10, height: 0 } }, 'the resize height must be a whole number from 1 to 16384'],
    [{ format: 'avif', resize: { type: 'stretch' } }, '"stretch" isn\'t a resize mode Korvane knows'],
    [{ format: 'avif', bitDepth: null }, 'the "bitDepth" setting isn\'t valid'],
    [{ format: 'avif', preserveFileDate: 'no' }, 'the "preserveFileDate" setting isn\'t valid'],
  ])('%j fails with its reason', (value, expected) => expect(reason(value)).toBe(expected));

  it('keeps only the fields of the resize type, and checks colour profile by kind only', () => {
    const r = checkOptions({ format: 'avif', colorProfile: 'purple', resize: { type: 'width', width: 640, value: 3 } });
    expect(r.ok && r.options.resize).toEqual({ type: 'width', width: 640 });
    expect(r.ok && r.options.colorProfile).toBe('purple');
    expect(r.ok && optionsKey(r.options)).toContain('"colorProfile":"keep"');
  });

  it('compares checked forms and falls back to a fresh copy of the defaults', () => {
    expect(sameOptions({ format: 'jpeg' }, { ...defaultOptions(), format: 'jpg' })).toBe(true);
    expect(sameOptions({ format: 'avif' }, { format: 'avif', resize: { type: 'width', width: 5 } })).toBe(false);
    expect(sameOptions({}, {})).toBe(false);
    const a = optionsOrDefaults('junk');
    const b = optionsOrDefaults(undefined);
    expect(a).toEqual(defaultOptions());
    expect(a.resize).not.toBe(b.resize);
  });
});

describe('normalizeOptions and optionsKey', () => {
  const base = defaultOptions();

  it('returns the same object when nothing changes', () => {
    expect(normalizeOptions(base)).toBe(base);
  });

  it.each<[Partial<ConversionOptions>, Partial<ConversionOptions>]>([
    [{ format: 'avif', lossless: true }, { lossless: false }],
    [{ format: 'webp', chromaSubsampling: 'Yuv444' }, { chromaSubsampling: 'Yuv420' }],
    [{ format: 'png', bitDepth: 'ten' }, { bitDepth: 'auto' }],
    [{ resize: { type: 'percentage', value: 250.4 } }, { resize: { type: 'percentage', value: 100 } }],
    [{ resize: { type: 'exact', width: NaN, height: 30000 } }, { resize: { type: 'exact', width: 1, height: 16384 } }],
  ])('%j is fitted to %j', (change, fitted) => {
    expect(normalizeOptions({ ...base, ...change })).toEqual({ ...base, ...change, ...fitted });
  });

  it('ignores what does not change the picture', () => {
    const png = { ...base, format: 'png' as const };
    expect(optionsKey({ ...png, quality: 10, speed: 2 })).toBe(optionsKey(png));
    expect(optionsKey({ ...base, preserveFileDate: true })).toBe(optionsKey(base));
    expect(optionsKey({ ...base, resizeAlgorithm: 'nearest' })).toBe(optionsKey(base));
    expect(optionsKey({ ...base, quality: 50 })).not.toBe(optionsKey(base));
    expect(optionsKey(base)).toBe(
      '{"bitDepth":"auto","chromaSubsampling":"Yuv420","colorProfile":"keep","format":"avif","lossless":false,"quality":80,"resize":{"type":"none"},"speed":4,"stripMetadata":false}',
    );
  });
});

describe('descriptions and starting values', () => {
  it('starts each resize mode with its values', () => {
    expect(resizeStartValues('exact')).toEqual({ resize: { type: 'exact', width: 1920, height: 1080 }, lockAspectRatio: false });
    expect(resizeStartValues('cover')).toEqual({ resize: { type: 'cover', width: 1080, height: 1080 }, lockAspectRatio: true });
    expect(resizeStartValues('bogus')).toEqual({ resize: { type: 'none' }, lockAspectRatio: true });
  });

  it('describes resizes and options in one line', () => {
    expect(describeResize({ resize: { type: 'exact', width: 2, height: 3 }, lockAspectRatio: false })).toBe('Stretch to exactly 2 × 3');
    expect(describeOptions(defaultOptions())).toBe('AVIF · Quality 80 · Speed 4 · No resize');
    expect(
      describeOptions({
        ...defaultOptions(),
        format: 'jpg',
        chromaSubsampling: 'Yuv444',
        stripMetadata: true,
        colorProfile: 'srgb',
        preserveFileDate: true,
        resize: { type: 'width', width: 800 },
      }),
    ).toBe('JPEG · Quality 80 · Resize to 800 px wide · Metadata removed · 4:4:4 color · sRGB · Original dates kept');
    expect(describeOptions({ ...defaultOptions(), format: 'webp', lossless: true, bitDepth: 'ten' })).toBe(
      'WebP · Lossless · No resize',
    );
  });
});
