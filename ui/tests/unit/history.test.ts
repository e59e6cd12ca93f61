import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../src/store/history';
import {
  averageText,
  historyCsv,
  historyFileName,
  historyTotals,
  relativeTime,
  searchHistory,
} from '../../src/views/history/historyRules';

const entry = (over: Partial<HistoryEntry>): HistoryEntry => ({
  id: Math.random().toString(16),
  timestamp: new Date(2026, 2, 5, 9, 8, 7).getTime(),
  inputPath: '/p/a.jpg',
  inputName: 'a.jpg',
  outputPath: '/p/a.webp',
  outputFormat: 'webp',
  originalSize: 1000,
  newSize: 400,
  reductionPercent: 60,
  width: 10,
  height: 10,
  durationMs: 1234,
  type: 'single',
  ...over,
});
const batch = (over: Partial<HistoryEntry> = {}) =>
  entry({
    type: 'batch',
    inputName: 'holiday (7 files)',
    inputPath: '/trip',
    outputPath: '/trip-out',
    outputFormat: 'jpg',
    batchInfo: { totalFiles: 7, successCount: 5, errorCount: 2, inputFolder: '/trip', outputFolder: '/trip-out' },
    ...over,
  });

describe('history search', () => {
  const list = [entry({ inputName: 'cat.jpg', outputFormat: 'avif' }), batch(), batch({ outputFormat: 'png', inputName: 'x' }), entry({})];
  it.each([
    ['', 4],
    ['   ', 4],
    ['jpg batch', 1],
    ['BATCH', 2],
    ['cat avif', 1],
    ['dog', 0],
  ])('%j matches %i', (search, n) => {
    expect(searchHistory(list, search)).toHaveLength(n);
  });
});

describe('history totals', () => {
  it('counts batch successes and sums what was saved', () => {
    const totals = historyTotals([entry({}), batch({ originalSize: 5000, newSize: 3000 }), entry({ originalSize: Number.NaN })]);
    expect(totals.files).toBe(7);
    expect(totals.saved).toBe(600 + 2000);
    expect(totals.average).toEqual({ percent: (1 - 3400 / 6000) * 100, ratio: 6000 / 3400, before: 6000, after: 3400 });
  });

  it('reports growth as added and larger, and nothing for no sizes', () => {
    const totals = historyTotals([entry({ originalSize: 1000, newSize: 1123 })]);
    expect(totals.saved).toBe(-123);
    expect(averageText(totals.average!.percent)).toBe('12.3% larger');
    expect(historyTotals([entry({ originalSize: 0, newSize: 0 })]).average).toBeNull();
    expect(historyTotals([]).average).toBeNull();
    expect([averageText(34.54), averageText(0.04), averageText(-0.04)]).toEqual(['34.5% smaller', 'No change', 'No change']);
  });
});

describe('relative times', () => {
  const now = new Date(2026, 5, 15, 12, 0, 0).getTime();
  it.each([
    [now + 5000, 'Just now'],
    [now - 59_000, 'Just now'],
    [now - 90_000, '1m ago'],
    [now - 3 * 3600_000 - 5, '3h ago'],
    [new Date(2026, 2, 5).getTime(), 'Mar 5'],
    [new Date(2025, 2, 5).getTime(), 'Mar 5, 2025'],
  ])('%s reads %j', (time, text) => {
    expect(relativeTime(time, now)).toBe(text);
  });
});

describe('the history CSV', () => {
  it('writes the 9 columns with a BOM, CR LF lines, guarded text and plain numbers', () => {
    const csv = historyCsv([
      entry({ inputPath: '=HYPERLINK("x")', outputPath: '/p/a, b.webp', originalSize: 1000, newSize: 1123, durationMs: 1234.4 }),
      batch({ durationMs: Number.NaN, originalSize: 2 ** 60, newSize: 5 }),
      entry({ timestamp: Number.NaN, outputFormat: undefined as never, originalSize: 0 }),
    ]);
    expect(csv.startsWith('\ufeffDate,Input,Output,Format,Files,Original bytes,New bytes,Saved %,Duration (seconds)\r\n')).toBe(true);
    const lines = csv.slice(1).split('\r\n');
    expect(lines).toHaveLength(5);
    expect(lines[4]).toBe('');
    expect(lines[1]).toBe('2026-03-05 09:08:07,"\'=HYPERLINK(""x"")","/p/a, b.webp",WEBP,1,1000,1123,-12.3,1.234');
    expect(lines[2]).toBe('2026-03-05 09:08:07,/trip,/trip-out,JPG,5,1152921504606846976,5,100,');
    expect(lines[3]).toBe(',/p/a.jpg,/p/a.webp,,1,0,400,,1.234');
  });

  it('names the file after today', () => {
    expect(historyFileName(new Date(2026, 0, 9))).toBe('korvane-history-2026-01-09.csv');
  });
});
