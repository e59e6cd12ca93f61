// What a multi-size reply adds up to, for the screen, the totals and the history.
import type { ConversionResult, MultiSizeSummary } from '../../bridge/types';
import { finiteOr0 } from '../../lib/numbers';
import { newEntryId, toolHistoryEntry, type HistoryEntry } from '../../store/history';

export interface MultiSizeResults {
  successes: ConversionResult[];
  failures: { path: string; error: string }[];
  skipped: { path: string; reason: string }[];
  newTotal: number;
  originalSize: number;
  warnings: string[];
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function multiSizeResults(summary: Partial<MultiSizeSummary> | null | undefined): MultiSizeResults {
  const successes = list<ConversionResult>(summary?.successful).filter((r) => !!r && typeof r === 'object');
  const warnings: string[] = [];
  for (const r of successes) for (const w of list<unknown>(r.warnings)) if (!warnings.includes(String(w))) warnings.push(String(w));
  return {
    successes,
    failures: list(summary?.failed),
    skipped: list(summary?.skipped),
    newTotal: successes.reduce((sum, r) => sum + finiteOr0(r.newSize), 0),
    originalSize: successes.length > 0 ? finiteOr0(successes[0].originalSize) : 0,
    warnings,
  };
}

export const sizesWord = (n: number) => (n === 1 ? 'size' : 'sizes');

export function multiSizeNotificationBody(created: number, failed: number): string {
  return failed > 0 ? `${created} created, ${failed} failed.` : `${created} created.`;
}

export function multiSizeHistoryEntry(
  source: string,
  outputDir: string,
  format: string,
  results: MultiSizeResults,
  durationMs: number,
): HistoryEntry | null {
  const n = results.successes.length;
  return toolHistoryEntry({
    id: newEntryId(),
    timestamp: Date.now(),
    tool: 'multisize',
    what: `${n} ${sizesWord(n)}`,
    sourcePath: source,
    outputDir,
    format,
    successCount: n,
    errorCount: results.failures.length,
    sourceSize: results.originalSize,
    outputSize: results.newTotal,
    durationMs,
  });
}
