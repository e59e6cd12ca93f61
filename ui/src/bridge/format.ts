// Text forms of byte counts, percentages and durations shared by every screen.
import { finiteOr0 } from '../lib/numbers';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(n: number): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || Math.abs(n) < 1) return '0 B';
  const magnitude = Math.abs(n);
  let unit = 0;
  while (unit < UNITS.length - 1 && magnitude >= 1024 ** (unit + 1)) unit++;
  const value = Number((magnitude / 1024 ** unit).toFixed(2));
  return `${n < 0 ? '-' : ''}${value} ${UNITS[unit]}`;
}

export function formatPercent(p: number): string {
  if (typeof p !== 'number' || !Number.isFinite(p)) return '0.0%';
  return `${p.toFixed(1)}%`;
}

export interface SizeChange {
  kind: 'saved' | 'grew' | 'same';
  bytes: number;
  percent: number;
  text: string;
}

export function describeSizeChange(sizeBefore: number, sizeAfter: number): SizeChange {
  const before = finiteOr0(sizeBefore);
  const after = finiteOr0(sizeAfter);
  const d = before - after;
  const bytes = Math.abs(d);
  const percent = before > 0 ? (bytes / before) * 100 : 0;
  if (d > 0) return { kind: 'saved', bytes, percent, text: `Saved ${formatBytes(bytes)} (${formatPercent(percent)})` };
  if (d < 0) {
    return { kind: 'grew', bytes, percent, text: `File grew by ${formatBytes(bytes)} (${formatPercent(percent)})` };
  }
  return { kind: 'same', bytes: 0, percent: 0, text: 'Same size as the original' };
}

export function describeSavings(n: number): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n === 0) return 'no space saved';
  return n > 0 ? `saved ${formatBytes(n)}` : `file grew by ${formatBytes(-n)}`;
}

export function formatDuration(ms: number): string {
  const value = finiteOr0(ms);
  if (value < 1000) return `${value}ms`;
  if (value < 60000) return `${(value / 1000).toFixed(1)}s`;
  const minutes = Math.floor(value / 60000);
  const seconds = Math.floor((value % 60000) / 1000);
  return `${minutes}m ${seconds}s`;
}

export function fileNameOf(path: string): string {
  const text = String(path ?? '');
  const at = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return text.slice(at + 1);
}
