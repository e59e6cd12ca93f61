// Conversion options: defaults, the check that makes outside values usable, the fit to the
// output format, a canonical key, and one-line descriptions.
import type {
  ChromaSubsampling,
  ConversionOptions,
  OutputFormat,
  ResizeAlgorithm,
  ResizeMode,
  ResizeType,
} from '../bridge/types';

export const LIMITS = Object.freeze({
  sideMin: 1,
  sideMax: 16384,
  percentMin: 1,
  percentMax: 100,
  qualityMin: 1,
  qualityMax: 100,
  speedMin: 1,
  speedMax: 10,
});

export const FORMATS: readonly OutputFormat[] = ['avif', 'webp', 'png', 'jpg'];
const CHROMAS: readonly ChromaSubsampling[] = ['Yuv444', 'Yuv422', 'Yuv420'];
const ALGORITHMS: readonly ResizeAlgorithm[] = ['nearest', 'bilinear', 'bicubic', 'lanczos'];

export interface FormatCaps {
  label: string;
  quality: boolean;
  speed: boolean;
  lossless: boolean;
  bitDepth: boolean;
  chroma: boolean;
}

export const FORMAT_CAPS: Readonly<Record<OutputFormat, FormatCaps>> = Object.freeze({
  avif: { label: 'AVIF', quality: true, speed: true, lossless: false, bitDepth: true, chroma: false },
  webp: { label: 'WebP', quality: true, speed: false, lossless: true, bitDepth: false, chroma: false },
  jpg: { label: 'JPEG', quality: true, speed: false, lossless: false, bitDepth: false, chroma: true },
  png: { label: 'PNG', quality: false, speed: false, lossless: false, bitDepth: false, chroma: false },
});

export function capsOf(format: unknown): FormatCaps {
  return FORMAT_CAPS[format as OutputFormat] ?? FORMAT_CAPS.avif;
}

export function qualityInEffect(options: Pick<ConversionOptions, 'format' | 'lossless'>): boolean {
  return capsOf(options.format).quality && !(options.format === 'webp' && options.lossless);
}

export function defaultOptions(): ConversionOptions {
  return {
    format: 'avif',
    quality: 80,
    speed: 4,
    lossless: false,
    chromaSubsampling: 'Yuv420',
    stripMetadata: false,
    colorProfile: 'keep',
    bitDepth: 'auto',
    preserveFileDate: false,
    resize: { type: 'none' },
    resizeAlgorithm: 'lanczos',
    lockAspectRatio: true,
    preventUpscale: true,
  };
}

export type OptionsCheck = { ok: true; options: ConversionOptions } | { ok: false; reason: string };

const isWhole = (v: unknown, min: number, max: number) =>
  typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

class Refusal {
  constructor(readonly reason: string) {}
}

function refuse(reason: string): never {
  throw new Refusal(reason);
}

function checkResize(value: unknown): ResizeMode {
  if (value === undefined || value === null) return { type: 'none' };
  if (typeof value !== 'object' || Array.isArray(value) || typeof (value as { type?: unknown }).type !== 'string') {
    refuse("the resize setting isn't in a form Korvane understands");
  }
  const r = value as Record<string, unknown>;
  const side = (key: string, word: 'width' | 'height') => {
    if (!isWhole(r[key], LIMITS.sideMin, LIMITS.sideMax)) {
      refuse(`the resize ${word} must be a whole number from ${LIMITS.sideMin} to ${LIMITS.sideMax}`);
    }
    return r[key] as number;
  };
  switch (r.type) {
    case 'none':
      return { type: 'none' };
    case 'percentage':
      if (!isWhole(r.value, LIMITS.percentMin, LIMITS.percentMax)) {
        refuse('the resize percentage must be a whole number from 1 to 100');
      }
      return { type: 'percentage', value: r.value as number };
    case 'width':
      return { type: 'width', width: side('width', 'width') };
    case 'height':
      return { type: 'height', height: side('height', 'height') };
    case 'exact':
    case 'cover': {
      const width = side('width', 'width');
      return { type: r.type, width, height: side('height', 'height') };
    }
    case 'fitWithin': {
      const maxWidth = side('maxWidth', 'width');
      return { type: 'fitWithin', maxWidth, maxHeight: side('maxHeight', 'height') };
    }
    default:
      return refuse(`"${r.type}" isn't a resize mode Korvane knows`);
  }
}

function checkOrThrow(value: unknown): ConversionOptions {
  if (!value || typeof value !== 'object' || Array.isArray(value)) refuse('it has no conversion settings');
  const v = value as Record<string, unknown>;
  const out = defaultOptions();

  if (v.format === undefined || v.format === null) refuse("it doesn't say which format to convert to");
  let format = typeof v.format === 'string' ? v.format.toLowerCase() : v.format;
  if (format === 'jpeg') format = 'jpg';
  if (!FORMATS.includes(format as OutputFormat)) refuse(`"${String(v.format)}" isn't an output format Korvane can write`);
  out.format = format as OutputFormat;

  if (v.quality !== undefined) {
    if (!isWhole(v.quality, LIMITS.qualityMin, LIMITS.qualityMax)) refuse('the quality must be a whole number from 1 to 100');
    out.quality = v.quality as number;
  }
  if (v.speed !== undefined) {
    if (!isWhole(v.speed, LIMITS.speedMin, LIMITS.speedMax)) refuse('the speed must be a whole number from 1 to 10');
    out.speed = v.speed as number;
  }
  for (const key of ['lossless', 'stripMetadata', 'lockAspectRatio', 'preventUpscale'] as const) {
    if (v[key] === undefined) continue;
    if (typeof v[key] !== 'boolean') refuse(`the "${key}" switch must be on or off`);
    out[key] = v[key] as boolean;
  }
  if (v.chromaSubsampling !== undefined) {
    if (!CHROMAS.includes(v.chromaSubsampling as ChromaSubsampling)) {
      refuse("the colour detail (chroma) setting isn't one Korvane knows");
    }
    out.chromaSubsampling = v.chromaSubsampling as ChromaSubsampling;
  }
  if (v.resizeAlgorithm !== undefined) {
    if (!ALGORITHMS.includes(v.resizeAlgorithm as ResizeAlgorithm)) refuse("the resize method isn't one Korvane knows");
    out.resizeAlgorithm = v.resizeAlgorithm as ResizeAlgorithm;
  }
  out.resize = checkResize(v.resize);
  // Only the kind of these is checked; the native side takes care of the values.
  for (const key of ['colorProfile', 'bitDepth', 'preserveFileDate'] as const) {
    if (v[key] === undefined) continue;
    if (v[key] === null || typeof v[key] !== typeof out[key]) refuse(`the "${key}" setting isn't valid`);
    (out as unknown as Record<string, unknown>)[key] = v[key];
  }
  return out;
}

export function checkOptions(value: unknown): OptionsCheck {
  try {
    return { ok: true, options: checkOrThrow(value) };
  } catch (error) {
    if (error instanceof Refusal) return { ok: false, reason: error.reason };
    throw error;
  }
}

function sameResize(a: ResizeMode, b: ResizeMode): boolean {
  const ka = Object.keys(a);
  return ka.length === Object.keys(b).length && ka.every((k) => (a as never)[k] === (b as never)[k]);
}

export function sameOptions(a: unknown, b: unknown): boolean {
  const ca = checkOptions(a);
  const cb = checkOptions(b);
  if (!ca.ok || !cb.ok) return false;
  return (Object.keys(ca.options) as (keyof ConversionOptions)[]).every((key) =>
    key === 'resize' ? sameResize(ca.options.resize, cb.options.resize) : ca.options[key] === cb.options[key],
  );
}

export function optionsOrDefaults(value: unknown): ConversionOptions {
  const checked = checkOptions(value);
  return checked.ok ? checked.options : defaultOptions();
}

function clampWhole(value: unknown, min: number, max: number, nonFinite: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return nonFinite;
  return Math.min(max, Math.max(min, Math.round(value)));
}

function normalizeResize(resize: ResizeMode): ResizeMode {
  if (!resize || typeof resize !== 'object') return resize;
  const side = (v: unknown) => clampWhole(v, LIMITS.sideMin, LIMITS.sideMax, 1);
  let next: ResizeMode;
  switch (resize.type) {
    case 'percentage':
      next = { ...resize, value: clampWhole(resize.value, LIMITS.percentMin, LIMITS.percentMax, 100) };
      break;
    case 'width':
      next = { ...resize, width: side(resize.width) };
      break;
    case 'height':
      next = { ...resize, height: side(resize.height) };
      break;
    case 'exact':
    case 'cover':
      next = { ...resize, width: side(resize.width), height: side(resize.height) };
      break;
    case 'fitWithin':
      next = { ...resize, maxWidth: side(resize.maxWidth), maxHeight: side(resize.maxHeight) };
      break;
    default:
      return resize;
  }
  return sameResize(resize, next) ? resize : next;
}

// Returns the very same object when nothing changes, so screens can compare by identity.
export function normalizeOptions(options: ConversionOptions): ConversionOptions {
  const changes: Partial<ConversionOptions> = {};
  if (options.lossless && (options.format === 'avif' || options.format === 'jpg')) changes.lossless = false;
  const resize = normalizeResize(options.resize);
  if (resize !== options.resize) changes.resize = resize;
  if (options.format !== 'jpg' && options.chromaSubsampling !== 'Yuv420') changes.chromaSubsampling = 'Yuv420';
  if (options.format !== 'avif' && options.bitDepth !== undefined && options.bitDepth !== 'auto') changes.bitDepth = 'auto';
  return Object.keys(changes).length ? { ...options, ...changes } : options;
}

function sortedJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map((v) => (v === undefined ? 'null' : sortedJson(v))).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.keys(value as object)
      .filter((k) => (value as Record<string, unknown>)[k] !== undefined)
      .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
      .map((k) => `${JSON.stringify(k)}:${sortedJson((value as Record<string, unknown>)[k])}`);
    return `{${entries.join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

// Two option sets that give the same picture have the same key.
export function optionsKey(options: ConversionOptions): string {
  const n = normalizeOptions(options);
  const key: Record<string, unknown> = {
    ...n,
    colorProfile: n.colorProfile === 'srgb' ? 'srgb' : 'keep',
    bitDepth: n.bitDepth === 'eight' || n.bitDepth === 'ten' ? n.bitDepth : 'auto',
  };
  delete key.preserveFileDate;
  if (!qualityInEffect(n)) delete key.quality;
  if (!capsOf(n.format).speed) delete key.speed;
  if (!n.resize || n.resize.type === 'none') {
    delete key.resizeAlgorithm;
    delete key.lockAspectRatio;
    delete key.preventUpscale;
  }
  return sortedJson(key);
}

export function resizeStartValues(type: ResizeType | string): { resize: ResizeMode; lockAspectRatio: boolean } {
  let resize: ResizeMode;
  switch (type) {
    case 'percentage':
      resize = { type: 'percentage', value: 50 };
      break;
    case 'width':
      resize = { type: 'width', width: 1920 };
      break;
    case 'height':
      resize = { type: 'height', height: 1080 };
      break;
    case 'exact':
      resize = { type: 'exact', width: 1920, height: 1080 };
      break;
    case 'fitWithin':
      resize = { type: 'fitWithin', maxWidth: 1920, maxHeight: 1080 };
      break;
    case 'cover':
      resize = { type: 'cover', width: 1080, height: 1080 };
      break;
    default:
      resize = { type: 'none' };
  }
  return { resize, lockAspectRatio: resize.type !== 'exact' };
}

export function describeResize(options: Pick<ConversionOptions, 'resize' | 'lockAspectRatio'>): string {
  const r = options.resize;
  switch (r?.type) {
    case 'percentage':
      return `Resize to ${r.value}%`;
    case 'width':
      return `Resize to ${r.width} px wide`;
    case 'height':
      return `Resize to ${r.height} px tall`;
    case 'exact':
      return options.lockAspectRatio
        ? `Fit within ${r.width} × ${r.height}`
        : `Stretch to exactly ${r.width} × ${r.height}`;
    case 'fitWithin':
      return `Fit within ${r.maxWidth} × ${r.maxHeight}`;
    case 'cover':
      return `Crop to ${r.width} × ${r.height}`;
    default:
      return 'No resize';
  }
}

export function describeOptions(options: ConversionOptions): string {
  const caps = FORMAT_CAPS[options.format as OutputFormat];
  const parts = [caps ? caps.label : String(options.format).toUpperCase()];
  const c = capsOf(options.format);
  if (options.format === 'png' || (options.format === 'webp' && options.lossless)) parts.push('Lossless');
  else if (c.quality) parts.push(`Quality ${options.quality}`);
  if (c.speed) parts.push(`Speed ${options.speed}`);
  parts.push(describeResize(options));
  if (options.stripMetadata) parts.push('Metadata removed');
  if (options.format === 'avif' && options.bitDepth !== 'auto') {
    parts.push(options.bitDepth === 'ten' ? '10-bit' : '8-bit');
  }
  if (options.format === 'jpg' && options.chromaSubsampling !== 'Yuv420') {
    parts.push(options.chromaSubsampling === 'Yuv444' ? '4:4:4 color' : '4:2:2 color');
  }
  if (options.colorProfile === 'srgb') parts.push('sRGB');
  if (options.preserveFileDate) parts.push('Original dates kept');
  return parts.join(' · ');
}

