// The record of a finished batch run, as the summary card and the report file show it.
import { friendlyError } from '../bridge/errors';
import type { BatchSummary } from '../bridge/types';
import { finiteOr0 } from '../lib/numbers';
import { commonFolder } from '../rules/paths';
import { matchReply } from './matching';

export type ReportStatus = 'converted' | 'skipped' | 'failed' | 'notStarted';

export interface ReportRow {
  inputPath: string;
  status: ReportStatus;
  outputPath: string | null;
  originalSize: number | null;
  newSize: number | null;
  width: number | null;
  height: number | null;
  durationMs: number | null;
  note: string;
}

export interface RunSummary {
  finishedAt: number;
  cancelled: boolean;
  converted: number;
  skipped: number;
  failed: number;
  notStarted: number;
  trashed: number;
  trashRequested: boolean;
  totalBefore: number;
  totalAfter: number;
  durationMs: number;
  openTarget: string | null;
  warnings: { message: string; count: number }[];
  rows: ReportRow[];
}

export interface RunSummaryInput {
  paths: readonly string[];
  reply: Partial<BatchSummary> | null | undefined;
  durationMs: number;
  outputDir: string | null;
  trashRequested: boolean;
  now?: number;
}


export function makeRunSummary(input: RunSummaryInput): RunSummary {
  const outcomes = matchReply(input.paths, input.reply);
  const warningCounts = new Map<string, number>();
  const rows = outcomes.map((outcome, i): ReportRow => {
    const inputPath = input.paths[i];
    const none = { outputPath: null, originalSize: null, newSize: null, width: null, height: null, durationMs: null };
    switch (outcome.status) {
      case 'converted': {
        const r = outcome.result;
        const warnings = Array.isArray(r.warnings) ? r.warnings.map(String) : [];
        for (const w of new Set(warnings)) warningCounts.set(w, (warningCounts.get(w) ?? 0) + 1);
        return {
          inputPath,
          status: 'converted',
          outputPath: typeof r.outputPath === 'string' && r.outputPath !== '' ? r.outputPath : null,
          originalSize: finiteOr0(r.originalSize),
          newSize: finiteOr0(r.newSize),
          width: finiteOr0(r.width),
          height: finiteOr0(r.height),
          durationMs: finiteOr0(r.durationMs),
          note: warnings.join('; '),
        };
      }
      case 'failed':
        return { inputPath, status: 'failed', ...none, note: friendlyError(outcome.error) };
      case 'skipped':
        return { inputPath, status: 'skipped', ...none, note: outcome.reason };
      default:
        return { inputPath, status: 'notStarted', ...none, note: '' };
    }
  });
  const count = (status: ReportStatus) => rows.filter((r) => r.status === status).length;
  const convertedRows = rows.filter((r) => r.status === 'converted');
  const trashed = finiteOr0(input.reply?.trashed);
  return {
    finishedAt: input.now ?? Date.now(),
    cancelled: input.reply?.cancelled === true,
    converted: convertedRows.length,
    skipped: count('skipped'),
    failed: count('failed'),
    notStarted: count('notStarted'),
    trashed: Math.max(0, Math.floor(trashed)),
    trashRequested: input.trashRequested,
    totalBefore: convertedRows.reduce((sum, r) => sum + (r.originalSize ?? 0), 0),
    totalAfter: convertedRows.reduce((sum, r) => sum + (r.newSize ?? 0), 0),
    durationMs: Math.max(0, finiteOr0(input.durationMs)),
    openTarget: openTargetOf(convertedRows, input.outputDir),
    warnings: [...warningCounts].map(([message, count]) => ({ message, count })),
    rows,
  };
}

function openTargetOf(converted: ReportRow[], outputDir: string | null): string | null {
  const outputs = converted.map((r) => r.outputPath).filter((p): p is string => !!p);
  if (outputs.length === 0) return null;
  if (outputDir) return outputDir;
  return commonFolder(outputs) ?? outputs[0];
}
