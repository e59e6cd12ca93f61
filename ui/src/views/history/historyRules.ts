// What the History view derives from the entries: the search, the totals over every entry,
// the relative times, and the CSV export of the matches.
import { isFiniteNumber } from '../../lib/numbers';
import { textCell } from '../../report/csv';
import type { HistoryEntry } from '../../store/history';

export const HISTORY_PAGE = 200;
export const HISTORY_COLUMNS = [
  'Date',
  'Input',
  'Output',
  'Format',
  'Files',
  'Original bytes',
  'New bytes',
  'Saved %',
  'Duration (seconds)',
] as const;
export const HISTORY_CSV_FILTER = Object.freeze({ name: 'CSV (spreadsheet)', extensions: ['csv'] });


export function searchPieces(search: string): string[] {
  return search.toLowerCase().split(/\s+/).filter((p) => p !== '');
}

export function searchHistory(entries: readonly HistoryEntry[], search: string): HistoryEntry[] {
  const pieces = searchPieces(search);
  if (pieces.length === 0) return [...entries];
  return entries.filter((e) => {
    const parts = [e.inputName, e.inputPath, e.outputPath, e.outputFormat];
    if (e.type === 'batch') parts.push('batch');
    const text = parts.map((p) => (typeof p === 'string' ? p : '')).join('\n').toLowerCase();
    return pieces.every((p) => text.includes(p));
  });
}

export function entryFiles(entry: HistoryEntry): number {
  if (entry.type !== 'batch') return 1;
  const n = entry.batchInfo?.successCount;
  return isFiniteNumber(n) && n > 0 ? Math.floor(n) : 0;
}

export interface AverageCompression {
  percent: number;
  ratio: number | null;
  before: number;
  after: number;
}

export interface HistoryTotals {
  files: number;
  saved: number;
  average: AverageCompression | null;
}

export function historyTotals(entries: readonly HistoryEntry[]): HistoryTotals {
  let files = 0;
  let saved = 0;
  let before = 0;
  let after = 0;
  let counted = 0;
  for (const e of entries) {
    files += entryFiles(e);
    const d = e.originalSize - e.newSize;
    if (isFiniteNumber(d)) saved += d;
    if (isFiniteNumber(e.originalSize) && e.originalSize > 0 && isFiniteNumber(e.newSize) && e.newSize >= 0) {
      before += e.originalSize;
      after += e.newSize;
      counted++;
    }
  }
  const average =
    counted === 0 || before === 0
      ? null
      : { percent: (1 - after / before) * 100, ratio: after > 0 ? before / after : null, before, after };
  return { files, saved, average };
}

export function averageText(percent: number): string {
  const p = Math.round(percent * 10) / 10;
  if (p > 0) return `${p}% smaller`;
  if (p < 0) return `${-p}% larger`;
  return 'No change';
}

export function relativeTime(timestamp: number, now: number = Date.now()): string {
  const seconds = (now - timestamp) / 1000;
  if (seconds < 60) return 'Just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  const date = new Date(timestamp);
  const sameYear = date.getFullYear() === new Date(now).getFullYear();
  return date.toLocaleDateString('en-US', sameYear ? { month: 'short', day: 'numeric' } : { month: 'short', day: 'numeric', year: 'numeric' });
}

const two = (n: number) => String(n).padStart(2, '0');

export function historyFileName(date: Date = new Date()): string {
  return `korvane-history-${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}.csv`;
}

function localStamp(timestamp: unknown): string {
  if (!isFiniteNumber(timestamp)) return '';
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function numberCell(value: unknown): string {
  if (!isFiniteNumber(value)) return '';
  if (Number.isInteger(value)) return Number.isSafeInteger(value) ? String(value) : BigInt(value).toString();
  return String(value);
}

function savedPercent(e: HistoryEntry): number | null {
  if (!isFiniteNumber(e.originalSize) || !isFiniteNumber(e.newSize) || e.originalSize <= 0) return null;
  return Math.round(((e.originalSize - e.newSize) / e.originalSize) * 1000) / 10;
}

function entryCells(e: HistoryEntry): string[] {
  const batch = e.type === 'batch';
  const input = batch && e.batchInfo?.inputFolder ? e.batchInfo.inputFolder : e.inputPath;
  const output = batch && e.batchInfo?.outputFolder ? e.batchInfo.outputFolder : e.outputPath;
  return [
    textCell(localStamp(e.timestamp)),
    textCell(input ?? ''),
    textCell(output ?? ''),
    textCell(typeof e.outputFormat === 'string' ? e.outputFormat.toUpperCase() : ''),
    numberCell(entryFiles(e)),
    numberCell(e.originalSize),
    numberCell(e.newSize),
    numberCell(savedPercent(e)),
    numberCell(isFiniteNumber(e.durationMs) ? Math.round(e.durationMs) / 1000 : null),
  ];
}

export function historyCsv(entries: readonly HistoryEntry[]): string {
  const lines = [HISTORY_COLUMNS.map(textCell).join(','), ...entries.map((e) => entryCells(e).join(','))];
  return `\ufeff${lines.join('\r\n')}\r\n`;
}
