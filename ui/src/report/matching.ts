// Matches a batch reply to the paths that were sent. Results normally name their input;
// one that does not is matched by the stem of its output (photo-2.avif to photo.jpg).
import type { BatchSummary, ConversionResult } from '../bridge/types';
import { pathKey, stemOf } from '../rules/paths';

export type Outcome =
  | { status: 'converted'; result: ConversionResult }
  | { status: 'failed'; error: string }
  | { status: 'skipped'; reason: string }
  | { status: 'notStarted' };

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function matchReply(paths: readonly string[], reply: Partial<BatchSummary> | null | undefined): Outcome[] {
  const byPath = new Map<string, ConversionResult>();
  const leftovers: ConversionResult[] = [];
  for (const result of list<ConversionResult>(reply?.successful)) {
    if (!result || typeof result !== 'object') continue;
    if (typeof result.inputPath === 'string' && result.inputPath !== '') {
      const key = pathKey(result.inputPath);
      if (!byPath.has(key)) byPath.set(key, result);
    } else {
      leftovers.push(result);
    }
  }
  const failed = new Map<string, string>();
  for (const f of list<{ path: string; error: string }>(reply?.failed)) {
    if (f && typeof f.path === 'string' && !failed.has(pathKey(f.path))) failed.set(pathKey(f.path), String(f.error ?? ''));
  }
  const skipped = new Map<string, string>();
  for (const s of list<{ path: string; reason: string }>(reply?.skipped)) {
    if (s && typeof s.path === 'string' && !skipped.has(pathKey(s.path))) skipped.set(pathKey(s.path), String(s.reason ?? ''));
  }

  return paths.map((path): Outcome => {
    const key = pathKey(path);
    let result = byPath.get(key);
    if (!result && leftovers.length) {
      const stem = stemOf(path).toLowerCase();
      const at = leftovers.findIndex((r) => {
        const out = stemOf(String(r.outputPath ?? '')).toLowerCase();
        return out === stem || out.replace(/-\d+$/, '') === stem;
      });
      if (at >= 0) result = leftovers.splice(at, 1)[0];
    }
    if (result) return { status: 'converted', result };
    if (failed.has(key)) return { status: 'failed', error: failed.get(key)! };
    if (skipped.has(key)) return { status: 'skipped', reason: skipped.get(key) || 'Skipped' };
    return { status: 'notStarted' };
  });
}
