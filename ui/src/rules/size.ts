// The expected pixel size of an output, and the reading of whole numbers typed by the user.
import type { ConversionOptions } from '../bridge/types';

export interface PixelSize {
  width: number;
  height: number;
}

export function estimateOutputSize(
  picture: { width?: number; height?: number },
  options: Pick<ConversionOptions, 'resize' | 'lockAspectRatio' | 'preventUpscale'>,
): PixelSize {
  const side = (v: unknown) => {
    const n = typeof v === 'number' && Number.isFinite(v) ? Math.round(v) : 0;
    return n === 0 ? 1 : n;
  };
  const W = side(picture.width);
  const H = side(picture.height);
  const r = (x: number) => Math.max(1, Math.round(x));
  const scale = (factor: number): PixelSize => {
    const f = options.preventUpscale ? Math.min(factor, 1) : factor;
    return { width: r(W * f), height: r(H * f) };
  };
  const resize = options.resize;
  switch (resize?.type) {
    case 'percentage':
      return { width: r((W * resize.value) / 100), height: r((H * resize.value) / 100) };
    case 'width':
      return scale(resize.width / W);
    case 'height':
      return scale(resize.height / H);
    case 'fitWithin':
      return scale(Math.min(resize.maxWidth / W, resize.maxHeight / H));
    case 'exact':
      if (options.lockAspectRatio) return scale(Math.min(resize.width / W, resize.height / H));
      if (options.preventUpscale && (resize.width > W || resize.height > H)) return { width: W, height: H };
      return { width: r(resize.width), height: r(resize.height) };
    case 'cover':
      if (options.preventUpscale && (resize.width > W || resize.height > H)) {
        const f = Math.min(W / resize.width, H / resize.height, 1);
        return { width: r(resize.width * f), height: r(resize.height * f) };
      }
      return { width: resize.width, height: resize.height };
    default:
      return { width: W, height: H };
  }
}

export type WholeNumberState = 'empty' | 'invalid' | 'tooSmall' | 'tooLarge' | 'ok';

export function readWholeNumber(text: string, min: number, max: number): { state: WholeNumberState; value?: number } {
  const t = String(text ?? '').trim();
  if (t === '') return { state: 'empty' };
  if (!/^\d+$/.test(t)) return { state: 'invalid' };
  const value = Number(t);
  if (!Number.isSafeInteger(value)) return { state: 'tooLarge' };
  if (value < min) return { state: 'tooSmall' };
  if (value > max) return { state: 'tooLarge' };
  return { state: 'ok', value };
}

export function wholeNumberHint(min: number, max: number): string {
  return `Enter a whole number from ${min} to ${max}.`;
}
