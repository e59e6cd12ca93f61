// Macros as the Macros screen shows and edits them: a new macro, the card chips and the
// editor's checks.
import type { ConversionOptions, Macro } from '../../bridge/types';
import { fileNameCharProblem } from '../../rules/naming';
import { defaultOptions, normalizeOptions, qualityInEffect } from '../../rules/options';

export const NAME_MAX = 64;
export const DESCRIPTION_MAX = 140;
export const SUFFIX_MAX = 40;

// A new macro starts from the usual options, a little faster and without metadata.
export function newMacroOptions(): ConversionOptions {
  return { ...defaultOptions(), speed: 6, stripMetadata: true };
}

export function newMacro(): Macro {
  return {
    name: '',
    description: '',
    options: newMacroOptions(),
    outputDir: null,
    filenameSuffix: '_processed',
    isBuiltin: false,
  };
}

// The chips under a macro's name: format, quality or "LOSSLESS", and the suffix.
export function macroChips(macro: Macro): string[] {
  const options = macro.options;
  const chips = [String(options?.format ?? '').toUpperCase()];
  if (options && qualityInEffect(options)) chips.push(`Q${options.quality}`);
  if (options?.format === 'png' || (options?.format === 'webp' && options.lossless === true)) chips.push('LOSSLESS');
  if (typeof macro.filenameSuffix === 'string' && macro.filenameSuffix !== '') chips.push(macro.filenameSuffix);
  return chips;
}

export interface EditorChecks {
  trimmedName: string;
  clash: boolean;
  suffixProblem: string | null;
  canSave: boolean;
}

export function editorChecks(macro: Macro, builtinNames: readonly string[], saving: boolean): EditorChecks {
  const trimmedName = macro.name.trim();
  const lower = trimmedName.toLowerCase();
  const clash = builtinNames.some((name) => name.toLowerCase() === lower);
  const suffix = macro.filenameSuffix ?? '';
  // The batch file-name pattern is "{name}" plus the suffix, so braces would read as tokens.
  const suffixProblem = fileNameCharProblem(suffix) ?? (/[{}]/.test(suffix) ? 'Can\'t contain { or }.' : null);
  return { trimmedName, clash, suffixProblem, canSave: trimmedName !== '' && !clash && !suffixProblem && !saving };
}

// What the editor hands over on "Save Macro".
export function macroToSave(macro: Macro): Macro {
  return { ...macro, name: macro.name.trim(), options: normalizeOptions(macro.options) };
}
