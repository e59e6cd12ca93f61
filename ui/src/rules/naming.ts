// How output files are named: the rule, its placeholders, its checks and the rendering.
import type { ConversionOptions } from '../bridge/types';
import { stemOf } from './paths';

export type NamingMode = 'keep' | 'suffix' | 'prefix' | 'custom';

export interface NamingRule {
  mode: NamingMode;
  suffix: string;
  prefix: string;
  pattern: string;
}

export const NAMING_MODES: readonly NamingMode[] = ['keep', 'suffix', 'prefix', 'custom'];

export function defaultNamingRule(): NamingRule {
  return { mode: 'keep', suffix: '_converted', prefix: 'converted_', pattern: '{name}_{width}x{height}' };
}

export const NAMING_MODE_LABELS: Readonly<Record<NamingMode, string>> = Object.freeze({
  keep: 'Keep the original name',
  suffix: 'Add text after the name',
  prefix: 'Add text before the name',
  custom: 'Custom pattern',
});

export const PLACEHOLDERS = Object.freeze([
  { token: '{name}', label: 'Original name', hint: "The original file's name, without its ending" },
  { token: '{width}', label: 'Width', hint: 'Width of the new image in pixels' },
  { token: '{height}', label: 'Height', hint: 'Height of the new image in pixels' },
  { token: '{format}', label: 'Format', hint: 'avif, webp, png or jpg' },
  { token: '{quality}', label: 'Quality', hint: 'The quality setting, 1 to 100' },
  { token: '{date}', label: 'Date', hint: 'The day of the conversion, like 2026-11-14' },
  { token: '{index}', label: 'Number', hint: '1, 2, 3… in the order of the list' },
] as const);

const TOKENS = new Set<string>(PLACEHOLDERS.map((p) => p.token));

export function namingPattern(rule: NamingRule): string {
  switch (rule.mode) {
    case 'suffix':
      return `{name}${rule.suffix}`;
    case 'prefix':
      return `${rule.prefix}{name}`;
    case 'custom':
      return rule.pattern.trim() || '{name}';
    default:
      return '{name}';
  }
}

export function fileNameCharProblem(text: string): string | null {
  if (/[\\/:*?"<>|]/.test(text)) return 'Can\'t contain any of these characters: \\ / : * ? " < > |';
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f]/.test(text)) return "Can't contain control characters.";
  return null;
}

export function checkPattern(pattern: string): string | null {
  const text = pattern.trim();
  if (text === '') return null;
  const chars = fileNameCharProblem(text);
  if (chars) return chars;
  const groups = text.match(/\{[^{}]*\}/g) ?? [];
  const unknown = groups.find((g) => !TOKENS.has(g));
  if (unknown) return `${unknown} isn't a placeholder Korvane knows. Use the buttons to add one.`;
  if (/[{}]/.test(text.replace(/\{[^{}]*\}/g, ''))) return 'There is a { or } without its partner.';
  return null;
}

export function checkNamingRule(rule: NamingRule): string | null {
  switch (rule.mode) {
    case 'custom':
      return checkPattern(rule.pattern);
    case 'suffix':
    case 'prefix': {
      const text = rule.mode === 'suffix' ? rule.suffix : rule.prefix;
      const chars = fileNameCharProblem(text);
      if (chars) return chars;
      if (/[{}]/.test(text)) return 'Can\'t contain { or }. Choose "Custom pattern" to use placeholders like {width}.';
      return null;
    }
    default:
      return null;
  }
}

export function checkBatchNaming(rule: NamingRule, fileCount: number): string | null {
  const own = checkNamingRule(rule);
  if (own) return own;
  if (fileCount > 1) {
    const pattern = namingPattern(rule);
    if (!pattern.includes('{name}') && !pattern.includes('{index}')) {
      return 'Every file would get the same name. Add {name} or {index} so each file gets its own.';
    }
  }
  return null;
}

export function insertToken(
  text: string,
  token: string,
  start?: number | null,
  end?: number | null,
): { text: string; caret: number } {
  const clamp = (n: number) => Math.min(text.length, Math.max(0, Math.floor(n)));
  const s = start === undefined || start === null || !Number.isFinite(start) ? undefined : clamp(start);
  const e = end === undefined || end === null || !Number.isFinite(end) ? undefined : clamp(end);
  const a = s ?? e ?? text.length;
  const b = e ?? a;
  const from = Math.min(a, b);
  const to = Math.max(a, b);
  return { text: text.slice(0, from) + token + text.slice(to), caret: from + token.length };
}

export interface TokenValues {
  name: string;
  width: number;
  height: number;
  format: string;
  quality: number;
  date: Date;
  index: number;
}

export function tokenValues(
  inputPath: string,
  options: Pick<ConversionOptions, 'format' | 'quality'>,
  outputSize: { width: number; height: number },
  index = 1,
  date: Date = new Date(),
): TokenValues {
  return {
    name: stemOf(inputPath),
    width: outputSize.width,
    height: outputSize.height,
    format: options.format,
    quality: options.quality,
    date,
    index,
  };
}

const two = (n: number) => String(n).padStart(2, '0');

function localDate(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

const whole = (n: number, min: number) => (Number.isFinite(n) ? Math.max(min, n) : min);

export function renderFileName(pattern: string, values: TokenValues): string {
  const template = pattern.trim() === '' ? '{name}' : pattern;
  const rendered = template.replace(/\{(name|width|height|format|quality|date|index)\}/g, (_, token: string) => {
    switch (token) {
      case 'name':
        return values.name;
      case 'width':
        return String(whole(Math.round(values.width), 0));
      case 'height':
        return String(whole(Math.round(values.height), 0));
      case 'format':
        return values.format;
      case 'quality':
        return String(Math.round(values.quality));
      case 'date':
        return localDate(values.date);
      default:
        return String(whole(Math.trunc(values.index), 1));
    }
  });
  return sanitizeFileName(rendered, values.name);
}

export function outputFileName(pattern: string, values: TokenValues): string {
  return `${renderFileName(pattern, values)}.${values.format}`;
}

const MAX_NAME = 200;

function clean(text: string): string {
  return (
    text
      // eslint-disable-next-line no-control-regex
      .replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_')
      // A lone surrogate half is no character; the native side refuses such names.
      .replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '_')
      .trim()
      .replace(/[.\s]+$/, '')
  );
}

function cut(text: string): string {
  if (text.length <= MAX_NAME) return text;
  let end = MAX_NAME;
  // Never keep the first half of a pair without its second.
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end).replace(/[.\s]+$/, '');
}

export function sanitizeFileName(name: string, fallback = 'image'): string {
  let result = cut(clean(String(name ?? '')));
  if (result === '') result = cut(clean(String(fallback ?? '')));
  if (result === '') result = 'image';
  if (/^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i.test(result)) result = `_${result}`;
  return result;
}

export function describeNaming(rule: NamingRule): string {
  switch (rule.mode) {
    case 'suffix':
      return `original name + "${rule.suffix}"`;
    case 'prefix':
      return `"${rule.prefix}" + original name`;
    case 'custom':
      return namingPattern(rule);
    default:
      return 'same as the original';
  }
}
