// The report file: UTF-8 with a byte order mark, CR LF lines, 11 columns, and text cells
// guarded so that a spreadsheet never takes a file name for a formula.
import { baseName, parentFolder } from '../rules/paths';
import type { ReportRow, ReportStatus, RunSummary } from './summary';

export const REPORT_COLUMNS = [
  'File',
  'Folder',
  'Result',
  'Original size (bytes)',
  'New size (bytes)',
  'Space saved (%)',
  'Width',
  'Height',
  'Time (ms)',
  'Saved as',
  'Notes',
] as const;

const RESULT_WORDS: Record<ReportStatus, string> = {
  converted: 'Converted',
  skipped: 'Skipped',
  failed: 'Failed',
  notStarted: 'Not started',
};

export function textCell(value: string): string {
  let text = String(value ?? '');
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  if (/["\r\n,]/.test(text) || /^\s|\s$/.test(text)) text = `"${text.replace(/"/g, '""')}"`;
  return text;
}

function numberCell(value: number | null): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(Math.round(value)) : '';
}

function savedCell(before: number | null, after: number | null): string {
  if (typeof before !== 'number' || typeof after !== 'number') return '';
  if (!Number.isFinite(before) || !Number.isFinite(after) || before <= 0) return '';
  return (((before - after) / before) * 100).toFixed(1);
}

function rowCells(row: ReportRow): string[] {
  return [
    textCell(baseName(row.inputPath)),
    textCell(parentFolder(row.inputPath) ?? ''),
    textCell(RESULT_WORDS[row.status]),
    numberCell(row.originalSize),
    numberCell(row.newSize),
    savedCell(row.originalSize, row.newSize),
    numberCell(row.width),
    numberCell(row.height),
    numberCell(row.durationMs),
    textCell(row.outputPath ?? ''),
    textCell(row.note),
  ];
}

export function reportCsv(summary: Pick<RunSummary, 'rows'>): string {
  const lines = [REPORT_COLUMNS.map(textCell).join(','), ...summary.rows.map((r) => rowCells(r).join(','))];
  return `\ufeff${lines.join('\r\n')}\r\n`;
}

const two = (n: number) => String(n).padStart(2, '0');

export function reportFileName(finishedAt: number): string {
  const d = new Date(finishedAt);
  return `Korvane report ${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}.${two(d.getMinutes())}.csv`;
}
