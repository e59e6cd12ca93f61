// The presets file: its text on export, and the plan of what an import adds, replaces and
// skips, with the message after it.
import type { ConversionOptions, ConversionPreset } from '../../bridge/types';
import { PRODUCT_NAME } from '../../config';
import { checkOptions } from '../../rules/options';

export const PRESET_FILE_LIMIT = 500;
export const PRESET_NAME_LIMIT = 64;
export const PRESET_DESCRIPTION_LIMIT = 140;
const SHOWN_NAME_LIMIT = 40;
export const DEFAULT_DESCRIPTION = 'Custom preset';
export const PRESETS_FILTER = Object.freeze({ name: 'Korvane presets', extensions: ['json'] });

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
const two = (n: number) => String(n).padStart(2, '0');

export function presetFileName(date: Date = new Date()): string {
  return `korvane-presets-${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}.json`;
}

export function presetFileText(userPresets: readonly ConversionPreset[], exportedAt: Date = new Date()): string {
  const file = {
    app: PRODUCT_NAME,
    kind: 'presets',
    version: 1,
    exportedAt: exportedAt.toISOString(),
    presets: userPresets.map((p) => ({ name: p.name, description: p.description, options: p.options })),
  };
  return `${JSON.stringify(file, null, 2)}\n`;
}

export interface PlannedPreset {
  name: string;
  description: string;
  options: ConversionOptions;
  isBuiltin: false;
}

export interface Skipped {
  name: string;
  reason: string;
}

export interface ImportPlan {
  toAdd: PlannedPreset[];
  toReplace: PlannedPreset[];
  skipped: Skipped[];
}

export type PlanResult = { ok: true; plan: ImportPlan } | { ok: false; message: string };

export function shownPresetName(name: string): string {
  return name.length > SHOWN_NAME_LIMIT ? `${name.slice(0, SHOWN_NAME_LIMIT)}…` : name;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export function planImport(text: string, known: readonly ConversionPreset[]): PlanResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.replace(/^\ufeff/, ''));
  } catch {
    return { ok: false, message: 'This file isn\'t a preset file Korvane can read. Choose a .json file made with “Export” on this screen.' };
  }
  let list: unknown;
  if (Array.isArray(parsed)) list = parsed;
  else if (isObject(parsed)) {
    if (typeof parsed.kind === 'string' && parsed.kind !== 'presets') {
      return { ok: false, message: "This file was exported from Korvane, but it doesn't contain presets." };
    }
    if (typeof parsed.version === 'number' && parsed.version > 1) {
      return { ok: false, message: 'This preset file was made by a newer version of Korvane. Update the app, then import it again.' };
    }
    list = parsed.presets;
  }
  if (!Array.isArray(list)) {
    return { ok: false, message: 'This file doesn\'t contain any presets. Choose a .json file made with “Export” on this screen.' };
  }
  if (list.length === 0) return { ok: false, message: 'This preset file is empty — there is nothing to import.' };
  if (list.length > PRESET_FILE_LIMIT) {
    return { ok: false, message: `This file lists ${list.length} presets. Korvane imports at most ${PRESET_FILE_LIMIT} at a time.` };
  }

  const builtinNames = new Set(known.filter((p) => p.isBuiltin).map((p) => p.name.trim().toLowerCase()));
  const userNames = new Set(known.filter((p) => !p.isBuiltin).map((p) => p.name));
  const accepted = new Set<string>();
  const plan: ImportPlan = { toAdd: [], toReplace: [], skipped: [] };

  list.forEach((element, i) => {
    const numbered = `Preset ${i + 1}`;
    if (!isObject(element)) return plan.skipped.push({ name: numbered, reason: "it isn't a preset" });
    const name = typeof element.name === 'string' ? element.name.trim() : '';
    if (name === '') return plan.skipped.push({ name: numbered, reason: 'it has no name' });
    const shown = shownPresetName(name);
    const skip = (reason: string) => plan.skipped.push({ name: shown, reason });
    if (name.length > PRESET_NAME_LIMIT) return skip(`its name is longer than ${PRESET_NAME_LIMIT} characters`);
    if (builtinNames.has(name.toLowerCase())) {
      return skip('a built-in preset already has this name, and built-in presets are never replaced');
    }
    if (accepted.has(name)) return skip('the file lists this name more than once (the first one is used)');
    const checked = checkOptions(element.options);
    if (!checked.ok) return skip(checked.reason);
    accepted.add(name);
    const description =
      typeof element.description === 'string' && element.description.trim() !== ''
        ? element.description.trim().slice(0, PRESET_DESCRIPTION_LIMIT)
        : DEFAULT_DESCRIPTION;
    const preset: PlannedPreset = { name, description, options: checked.options, isBuiltin: false };
    (userNames.has(name) ? plan.toReplace : plan.toAdd).push(preset);
  });
  return { ok: true, plan };
}

export function importResultMessage(added: number, replaced: number, skipped: number): string {
  const total = added + replaced;
  if (total === 0) {
    return skipped === 0 ? 'Nothing was imported.' : `Nothing was imported — ${plural(skipped, 'preset')} skipped.`;
  }
  const parts = [added > 0 ? `${added} added` : '', replaced > 0 ? `${replaced} replaced` : ''].filter(Boolean);
  let message = `Imported ${plural(total, 'preset')}: ${parts.join(', ')}.`;
  if (skipped > 0) message += ` ${skipped} skipped.`;
  return message;
}

export type NameClash = 'none' | 'builtin' | 'custom';

export function nameClash(name: string, presets: readonly ConversionPreset[]): NameClash {
  const trimmed = name.trim();
  if (trimmed === '') return 'none';
  const lower = trimmed.toLowerCase();
  if (presets.some((p) => p.isBuiltin && p.name.trim().toLowerCase() === lower)) return 'builtin';
  if (presets.some((p) => !p.isBuiltin && p.name === trimmed)) return 'custom';
  return 'none';
}

export { plural };
