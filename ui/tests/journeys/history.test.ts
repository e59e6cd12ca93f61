// The History view: totals over every entry, a search, the export of the matches as CSV,
// and clearing everything after the confirmation.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { endJourney, goTo, python, reload, shoot, startJourney, view, type Journey } from './support';

let j: Journey;
afterAll(() => endJourney(j));

const HOUR = 3600_000;
const entry = (id: string, ago: number, over: Record<string, unknown>) => ({
  id,
  timestamp: Date.now() - ago,
  inputPath: `/home/me/Pictures/${id}.jpg`,
  inputName: `${id}.jpg`,
  outputPath: `/home/me/Pictures/${id}.webp`,
  outputFormat: 'webp',
  originalSize: 100_000,
  newSize: 40_000,
  reductionPercent: 60,
  width: 800,
  height: 600,
  durationMs: 1234,
  type: 'single',
  ...over,
});

beforeAll(async () => {
  j = await startJourney();
  const entries = [
    entry('beach', 30_000, {}),
    entry('trip', 2 * HOUR, {
      type: 'batch',
      tool: 'batch',
      inputName: 'trip (7 files)',
      inputPath: '/home/me/Pictures/trip',
      outputPath: '/home/me/Pictures/trip-out',
      outputFormat: 'jpg',
      originalSize: 5_000_000,
      newSize: 2_000_000,
      width: 0,
      height: 0,
      batchInfo: { totalFiles: 7, successCount: 5, errorCount: 2, inputFolder: '/home/me/Pictures/trip', outputFolder: '/home/me/Pictures/trip-out' },
    }),
    entry('logo', 3 * HOUR, { inputPath: '=logo.svg.png', inputName: '=logo.svg.png', outputFormat: 'png', outputPath: '/srv/site/logo.png', originalSize: 10_000, newSize: 12_000 }),
  ];
  await j.page.evaluate((saved) => localStorage.setItem('korvane-history', JSON.stringify({ state: { entries: saved }, version: 0 })), entries);
  await reload(j);
  await goTo(j.page, 'HISTORY');
});

it('sums every entry, finds by words, exports the matches and clears after asking', async () => {
  const history = view(j.page, 'HISTORY');
  const figure = (label: string) => history.locator('.history-figure', { hasText: label }).locator('.history-figure-value');
  expect(await figure('Total Files').textContent()).toBe('7');
  expect(await figure('Total Saved').textContent()).toBe('2.92 MB');
  expect(await figure('Average Compression').textContent()).toBe('59.8% smaller');
  expect(await history.locator('.history-card').count()).toBe(3);
  expect(await history.locator('.history-card-meta').first().textContent()).toContain('Just now');
  await shoot(j.page, 'history-all');

  await history.getByRole('searchbox', { name: 'Search history' }).fill('jpg batch');
  await history.getByText('1 of 3 entries match.').waitFor();
  expect(await history.locator('.history-card strong').first().textContent()).toBe('trip (7 files)');
  await history.getByRole('searchbox', { name: 'Search history' }).fill('PICTURES');
  await history.getByText('2 of 3 entries match.').waitFor();
  await history.getByRole('searchbox', { name: 'Search history' }).fill('webp png');
  await history.getByText('Nothing in your history matches “webp png”.').waitFor();
  await history.getByRole('searchbox', { name: 'Search history' }).fill('  .webp ');
  await history.getByText('1 of 3 entries match.').waitFor();
  await history.getByRole('searchbox', { name: 'Search history' }).fill('png');
  await history.getByText('1 of 3 entries match.').waitFor();
  await shoot(j.page, 'history-search');

  const target = join(j.host.home, 'history.csv');
  await j.host.queueDialogAnswers(target);
  await history.getByRole('button', { name: 'Export the 1 history entries that match your search as a CSV file' }).click();
  await history.getByText(`Exported 1 entry to ${target}`).waitFor();
  const text = readFileSync(target, 'utf8');
  expect(text.startsWith('\ufeff')).toBe(true);
  const rows = JSON.parse(
    python(
      'import csv,json,sys\nwith open(sys.argv[1], newline="", encoding="utf-8-sig") as f: print(json.dumps(list(csv.reader(f))))',
      target,
    ),
  ) as string[][];
  expect(rows[0]).toEqual(['Date', 'Input', 'Output', 'Format', 'Files', 'Original bytes', 'New bytes', 'Saved %', 'Duration (seconds)']);
  expect(rows.every((r) => r.length === 9)).toBe(true);
  expect(rows.slice(1).map((r) => r.slice(1))).toEqual([["'=logo.svg.png", '/srv/site/logo.png', 'PNG', '1', '10000', '12000', '-20', '1.234']]);
  expect(rows[1][0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  expect(text.split('\r\n')).toHaveLength(3);
  expect(text.split('\r\n')[0].startsWith('\ufeffDate,')).toBe(true);

  await history.getByRole('button', { name: 'Clear all history' }).click();
  const confirm = j.page.getByRole('alertdialog', { name: 'Clear all history?' });
  await confirm.getByText('This permanently removes all 3 entries from your conversion history').waitFor();
  await shoot(j.page, 'history-clear');
  await confirm.getByRole('button', { name: 'Clear all' }).click();
  await history.getByText('NO HISTORY YET').waitFor();
  await reload(j);
  await (await goTo(j.page, 'HISTORY')).getByText('NO HISTORY YET').waitFor();
});
