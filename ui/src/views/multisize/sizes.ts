// The size list of the Multi-Size screen: six built-in sizes and up to 50 of the user's own,
// kept in local storage as "korvane-sizes". Built-in names, sizes, suffixes and modes are
// never stored; they always come from the table here.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { ConversionOptions, OutputFormat, SizeSpec } from '../../bridge/types';
import { fileNameCharProblem } from '../../rules/naming';
import { isPlainObject, pageStorage } from '../../store/persist';
import { hasQualitySetting, sentOptions } from '../common/formats';

export type SizeMode = 'fit' | 'cover';

export interface SizeEntry {
  id: string;
  name: string;
  width: number | null;
  height: number | null;
  suffix: string;
  quality: number | null;
  mode: SizeMode;
  enabled: boolean;
  builtin: boolean;
}

export const MAX_CUSTOM = 50;
export const SIDE_MAX = 16384;

const BUILTINS: readonly Omit<SizeEntry, 'quality' | 'builtin'>[] = [
  { id: 'thumb', name: 'Thumbnail (150×150)', width: 150, height: 150, suffix: '_thumb', mode: 'cover', enabled: true },
  { id: 'small', name: 'Small (300w)', width: 300, height: null, suffix: '_small', mode: 'fit', enabled: true },
  { id: 'medium', name: 'Medium (600w)', width: 600, height: null, suffix: '_medium', mode: 'fit', enabled: true },
  { id: 'large', name: 'Large (1200w)', width: 1200, height: null, suffix: '_large', mode: 'fit', enabled: true },
  { id: 'xl', name: 'XL (1920w)', width: 1920, height: null, suffix: '_xl', mode: 'fit', enabled: false },
  { id: 'original', name: 'Original', width: null, height: null, suffix: '_original', mode: 'fit', enabled: false },
];

const BUILTIN_IDS = new Set(BUILTINS.map((b) => b.id));

export function builtinSizes(): SizeEntry[] {
  return BUILTINS.map((b) => ({ ...b, quality: null, builtin: true }));
}

const whole = (v: unknown, min: number, max: number): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

// The stored list read back: every readable row kept, the rest dropped, never a failure.
export function readStoredSizes(saved: unknown): SizeEntry[] {
  const rows = builtinSizes();
  if (!isPlainObject(saved)) return rows;
  const builtins = isPlainObject(saved.builtins) ? saved.builtins : null;
  for (const row of rows) {
    const stored = builtins ? builtins[row.id] : undefined;
    if (!isPlainObject(stored)) continue;
    if (typeof stored.enabled === 'boolean') row.enabled = stored.enabled;
    row.quality = whole(stored.quality, 1, 100) ? stored.quality : null;
  }
  const custom: SizeEntry[] = [];
  const ids = new Set<string>();
  for (const item of Array.isArray(saved.custom) ? saved.custom : []) {
    if (custom.length >= MAX_CUSTOM) break;
    if (!isPlainObject(item)) continue;
    const id = item.id;
    if (typeof id !== 'string' || id === '' || BUILTIN_IDS.has(id) || ids.has(id)) continue;
    if (typeof item.suffix !== 'string') continue;
    ids.add(id);
    custom.push({
      id,
      name: typeof item.name === 'string' && item.name.trim() !== '' ? item.name : 'Custom',
      width: whole(item.width, 1, SIDE_MAX) ? item.width : null,
      height: whole(item.height, 1, SIDE_MAX) ? item.height : null,
      suffix: item.suffix,
      quality: whole(item.quality, 1, 100) ? item.quality : null,
      mode: item.mode === 'cover' ? 'cover' : 'fit',
      enabled: item.enabled !== false,
      builtin: false,
    });
  }
  return [...rows, ...custom];
}

export interface StoredSizes {
  custom: SizeEntry[];
  builtins: Record<string, { enabled: boolean; quality: number | null }>;
}

export function storedForm(sizes: readonly SizeEntry[]): StoredSizes {
  const builtins: StoredSizes['builtins'] = {};
  for (const row of sizes) if (row.builtin) builtins[row.id] = { enabled: row.enabled, quality: row.quality };
  return { custom: sizes.filter((r) => !r.builtin), builtins };
}

export function nextCustomSuffix(sizes: readonly SizeEntry[]): string {
  const taken = new Set(sizes.map((r) => r.suffix.trim().toLowerCase()));
  for (let n = 1; ; n++) {
    const suffix = `_custom${n}`;
    if (!taken.has(suffix)) return suffix;
  }
}

let customCounter = 0;

export function newCustomRow(sizes: readonly SizeEntry[], now = Date.now()): SizeEntry {
  customCounter += 1;
  const customs = sizes.filter((r) => !r.builtin).length;
  return {
    id: `custom-${now.toString(36)}-${customCounter}`,
    name: `Custom ${customs + 1}`,
    width: 800,
    height: null,
    suffix: nextCustomSuffix(sizes),
    quality: null,
    mode: 'fit',
    enabled: true,
    builtin: false,
  };
}

export interface SizesState {
  sizes: SizeEntry[];
  toggle(id: string): void;
  update(id: string, patch: Partial<SizeEntry>): void;
  addCustom(): boolean;
  remove(id: string): void;
  resetToBuiltins(): void;
}

export function createSizesStore() {
  return create<SizesState>()(
    persist(
      (set, get) => ({
        sizes: builtinSizes(),
        toggle: (id) => set((s) => ({ sizes: s.sizes.map((r) => (r.id === id ? { ...r, enabled: !r.enabled } : r)) })),
        update: (id, patch) =>
          set((s) => ({
            sizes: s.sizes.map((r) => {
              if (r.id !== id) return r;
              if (!r.builtin) return { ...r, ...patch, id: r.id, builtin: false };
              const next = { ...r };
              if (typeof patch.enabled === 'boolean') next.enabled = patch.enabled;
              if ('quality' in patch) next.quality = patch.quality ?? null;
              return next;
            }),
          })),
        addCustom: () => {
          const sizes = get().sizes;
          if (sizes.filter((r) => !r.builtin).length >= MAX_CUSTOM) return false;
          set({ sizes: [...sizes, newCustomRow(sizes)] });
          return true;
        },
        remove: (id) => set((s) => ({ sizes: s.sizes.filter((r) => r.builtin || r.id !== id) })),
        resetToBuiltins: () => set({ sizes: builtinSizes() }),
      }),
      {
        name: 'korvane-sizes',
        version: 1,
        storage: pageStorage<StoredSizes>(),
        partialize: (s) => storedForm(s.sizes),
        merge: (saved, current) => ({ ...current, sizes: readStoredSizes(saved) }),
      },
    ),
  );
}

export const useSizesStore = createSizesStore();

export const DUPLICATE_SUFFIX = 'Another size uses the same suffix — each one needs its own.';

// Problems of the ticked rows, by row position.
export function checkSizes(sizes: readonly SizeEntry[]): Map<number, string[]> {
  const problems = new Map<number, string[]>();
  const add = (at: number, text: string) => problems.set(at, [...(problems.get(at) ?? []), text]);
  const groups = new Map<string, number[]>();
  sizes.forEach((row, at) => {
    if (!row.enabled) return;
    if (row.width !== null && !whole(row.width, 1, SIDE_MAX)) add(at, 'Width must be a whole number from 1 to 16384.');
    if (row.height !== null && !whole(row.height, 1, SIDE_MAX)) add(at, 'Height must be a whole number from 1 to 16384.');
    const chars = fileNameCharProblem(row.suffix);
    if (chars) add(at, `Suffix: ${chars}`);
    const key = row.suffix.trim().toLowerCase();
    groups.set(key, [...(groups.get(key) ?? []), at]);
  });
  for (const members of groups.values()) if (members.length > 1) for (const at of members) add(at, DUPLICATE_SUFFIX);
  return problems;
}

export function multiSizeOptions(format: OutputFormat, quality: number): ConversionOptions {
  const resize = { type: 'none' } as const;
  return sentOptions({ format, quality, speed: 6, lossless: format === 'png', resize, lockAspectRatio: true, preventUpscale: true });
}

export function sizeSpecs(sizes: readonly SizeEntry[], format: OutputFormat): SizeSpec[] {
  const perSizeQuality = hasQualitySetting(format);
  return sizes
    .filter((r) => r.enabled)
    .map((r) => ({
      name: r.name,
      width: r.width,
      height: r.height,
      suffix: r.suffix.trim(),
      quality: perSizeQuality ? r.quality : null,
      mode: r.mode === 'cover' && r.width !== null && r.height !== null ? 'cover' : 'fit',
    }));
}
