// The choices the options panel offers, with the labels and hints shown for them.
import type { BitDepth, ChromaSubsampling, ColorProfile, ConversionOptions, OutputFormat, ResizeAlgorithm, ResizeType } from '../bridge/types';

export interface Choice<V extends string> {
  value: V;
  label: string;
  hint: string;
}

export const FORMAT_CARDS: readonly { value: OutputFormat; label: string; line: string }[] = [
  { value: 'avif', label: 'AVIF', line: 'Best compression' },
  { value: 'webp', label: 'WebP', line: 'Wide support' },
  { value: 'png', label: 'PNG', line: 'Lossless' },
  { value: 'jpg', label: 'JPEG', line: 'Universal' },
];

export const COLOR_PROFILE_CHOICES: readonly Choice<ColorProfile>[] = [
  { value: 'keep', label: 'Keep original', hint: 'The picture keeps the color profile it came with.' },
  {
    value: 'srgb',
    label: 'Convert to sRGB',
    hint: 'Colors are converted to sRGB, the standard every screen, browser and app understands — the safe choice for the web.',
  },
];

export const BIT_DEPTH_CHOICES: readonly Choice<BitDepth>[] = [
  { value: 'auto', label: 'Auto', hint: 'Matches the original picture.' },
  { value: 'eight', label: '8-bit', hint: 'Opens everywhere. Right for almost every photo.' },
  { value: 'ten', label: '10-bit', hint: "Smoother skies and gradients; a few older apps can't open 10-bit AVIF." },
];

export const CHROMA_CHOICES: readonly Choice<ChromaSubsampling>[] = [
  {
    value: 'Yuv444',
    label: '4:4:4 — best quality',
    hint: 'Keeps full color detail. Best for text, logos and sharp red or blue edges; larger files.',
  },
  { value: 'Yuv422', label: '4:2:2 — in between', hint: 'A middle ground between the other two.' },
  { value: 'Yuv420', label: '4:2:0 — smallest file', hint: 'The usual choice for photos: the difference is very hard to see.' },
];

export const RESIZE_ALGORITHM_CHOICES: readonly Choice<ResizeAlgorithm>[] = [
  { value: 'lanczos', label: 'Sharpest (Lanczos)', hint: 'Best for photos. The default.' },
  { value: 'bicubic', label: 'Smooth (Bicubic)', hint: 'Slightly softer, a little faster.' },
  { value: 'bilinear', label: 'Fast (Bilinear)', hint: 'Quick, softer result.' },
  { value: 'nearest', label: 'Hard pixels (Nearest)', hint: 'No smoothing at all — for pixel art and tiny icons.' },
];

export const RESIZE_TYPES: readonly { value: ResizeType; label: string }[] = [
  { value: 'none', label: 'No resize' },
  { value: 'percentage', label: 'By percentage' },
  { value: 'width', label: 'Fit to width' },
  { value: 'height', label: 'Fit to height' },
  { value: 'exact', label: 'Exact dimensions' },
  { value: 'fitWithin', label: 'Fit within (preserve aspect)' },
  { value: 'cover', label: 'Cover (scale + center-crop)' },
];

// The value each select shows: unknown values fall back to the usual choice.
export function shownChoices(options: ConversionOptions) {
  const pick = <V extends string>(choices: readonly Choice<V>[], value: unknown, fallback: V) =>
    choices.find((c) => c.value === value) ?? choices.find((c) => c.value === fallback)!;
  return {
    colorProfile: pick(COLOR_PROFILE_CHOICES, options.colorProfile === 'srgb' ? 'srgb' : 'keep', 'keep'),
    bitDepth: pick(BIT_DEPTH_CHOICES, options.bitDepth, 'auto'),
    chroma: pick(CHROMA_CHOICES, options.chromaSubsampling, 'Yuv420'),
    resizeAlgorithm: pick(RESIZE_ALGORITHM_CHOICES, options.resizeAlgorithm, 'lanczos'),
  };
}
