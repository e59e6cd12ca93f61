// The four output formats in the order the generator and watch screens offer them.
import type { ConversionOptions, OutputFormat } from '../../bridge/types';
import { capsOf, FORMAT_CAPS, FORMATS } from '../../rules/options';

export const FORMAT_BUTTONS: readonly { value: OutputFormat; label: string }[] = FORMATS.map((value) => ({
  value,
  label: FORMAT_CAPS[value].label,
}));

export function hasQualitySetting(format: OutputFormat): boolean {
  return capsOf(format).quality;
}

// The options these screens send: metadata stripped, 4:2:0, Lanczos. The colour profile, bit
// depth and file date stay out, so the native defaults apply to them.
export function sentOptions(
  picked: Pick<ConversionOptions, 'format' | 'quality' | 'speed' | 'lossless' | 'resize' | 'lockAspectRatio' | 'preventUpscale'>,
): ConversionOptions {
  return {
    format: picked.format,
    quality: picked.quality,
    speed: picked.speed,
    lossless: picked.lossless,
    chromaSubsampling: 'Yuv420',
    stripMetadata: true,
    resize: picked.resize,
    resizeAlgorithm: 'lanczos',
    lockAspectRatio: picked.lockAspectRatio,
    preventUpscale: picked.preventUpscale,
  } as ConversionOptions;
}
