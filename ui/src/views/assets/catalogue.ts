// The web site's picture set: 31 rows converted in this order, each to exactly its size.
import type { ConversionOptions } from '../../bridge/types';
import { sentOptions } from '../common/formats';

export interface AssetSpec {
  name: string;
  width: number;
  height: number;
  format: 'png' | 'jpg';
  category: string;
}

const square = (name: string, side: number, category: string): AssetSpec => ({
  name,
  width: side,
  height: side,
  format: 'png',
  category,
});

export const WEB_CATALOGUE: readonly AssetSpec[] = [
  ...[16, 32, 48, 96, 128, 256].map((s) => square(`favicon-${s}x${s}`, s, 'Favicons')),
  ...[57, 60, 72, 76, 114, 120, 144, 152, 180].map((s) => square(`apple-touch-icon-${s}`, s, 'Apple Touch')),
  ...[192, 384, 512].map((s) => square(`android-chrome-${s}x${s}`, s, 'Android')),
  square('mstile-70x70', 70, 'MS Tiles'),
  square('mstile-144x144', 144, 'MS Tiles'),
  square('mstile-150x150', 150, 'MS Tiles'),
  { name: 'mstile-310x150', width: 310, height: 150, format: 'png', category: 'MS Tiles' },
  square('mstile-310x310', 310, 'MS Tiles'),
  { name: 'og-image', width: 1200, height: 630, format: 'jpg', category: 'Open Graph' },
  { name: 'twitter-card', width: 1200, height: 600, format: 'jpg', category: 'Open Graph' },
  ...[16, 32, 64, 128, 256, 512].map((s) => square(`logo-${s}`, s, 'Logos')),
];

// The empty "PWA" tab of earlier designs is left out: no row belongs to it.
export const WEB_CATEGORIES: readonly string[] = ['Favicons', 'Apple Touch', 'Android', 'MS Tiles', 'Open Graph', 'Logos'];

export function assetFileName(row: AssetSpec): string {
  return `${row.name}.${row.format}`;
}

// Scaled and centre-cropped to exactly the row's size.
export function webRowOptions(row: AssetSpec): ConversionOptions {
  const png = row.format === 'png';
  return sentOptions({
    format: row.format,
    quality: png ? 100 : 85,
    speed: 4,
    lossless: png,
    resize: { type: 'cover', width: row.width, height: row.height },
    lockAspectRatio: false,
    preventUpscale: false,
  });
}
