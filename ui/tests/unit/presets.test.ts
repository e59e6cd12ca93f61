import { describe, expect, it } from 'vitest';
import type { ConversionPreset } from '../../src/bridge/types';
import { defaultOptions } from '../../src/rules/options';
import {
  importResultMessage,
  nameClash,
  planImport,
  presetFileName,
  presetFileText,
  type ImportPlan,
} from '../../src/views/presets/presetFile';

const options = { ...defaultOptions(), format: 'webp' as const, quality: 70 };
const builtin = (name: string): ConversionPreset => ({ name, description: 'b', options: defaultOptions(), isBuiltin: true });
const mine = (name: string, description = 'm'): ConversionPreset => ({ name, description, options, isBuiltin: false });
const known = [builtin('Web'), builtin('Archive'), mine('Mine')];

const plan = (value: unknown, list = known): ImportPlan => {
  const r = planImport(typeof value === 'string' ? value : JSON.stringify(value), list);
  if (!r.ok) throw new Error(r.message);
  return r.plan;
};
const refused = (value: unknown) => {
  const r = planImport(typeof value === 'string' ? value : JSON.stringify(value), known);
  return r.ok ? null : r.message;
};

describe('the presets file', () => {
  it('holds the user presets only, pretty, ending in a line feed, and imports back unchanged', () => {
    const text = presetFileText([mine('Mine', 'For the blog')], new Date(Date.UTC(2026, 2, 5, 9, 8, 7, 6)));
    expect(text.endsWith('}\n')).toBe(true);
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual(['app', 'kind', 'version', 'exportedAt', 'presets']);
    expect(file).toMatchObject({ app: 'Korvane', kind: 'presets', version: 1, exportedAt: '2026-03-05T09:08:07.006Z' });
    expect(file.presets).toEqual([{ name: 'Mine', description: 'For the blog', options }]);
    expect(text).toContain('\n  "presets": [\n    {\n      "name": "Mine"');
    expect(plan(`\ufeff${text}`)).toEqual({ toAdd: [], toReplace: [{ ...file.presets[0], isBuiltin: false }], skipped: [] });
    expect(presetFileName(new Date(2026, 0, 9))).toBe('korvane-presets-2026-01-09.json');
  });

  it.each([
    ['{not json', 'This file isn\'t a preset file Korvane can read. Choose a .json file made with “Export” on this screen.'],
    [{ kind: 'macros', presets: [] }, "This file was exported from Korvane, but it doesn't contain presets."],
    [{ kind: 'presets', version: 2, presets: [{ name: 'a', options }] }, 'This preset file was made by a newer version of Korvane. Update the app, then import it again.'],
    [{ presets: 'x' }, 'This file doesn\'t contain any presets. Choose a .json file made with “Export” on this screen.'],
    ['42', 'This file doesn\'t contain any presets. Choose a .json file made with “Export” on this screen.'],
    [[], 'This preset file is empty — there is nothing to import.'],
    [Array.from({ length: 501 }, (_, i) => ({ name: `p${i}`, options })), 'This file lists 501 presets. Korvane imports at most 500 at a time.'],
  ])('refuses %j as a whole', (value, message) => {
    expect(refused(value)).toBe(message);
  });

  it('accepts a bare list and a file without version or kind', () => {
    expect(plan([{ name: 'A', options }]).toAdd).toHaveLength(1);
    expect(plan({ presets: [{ name: 'A', options }] }).toAdd).toHaveLength(1);
  });

  it('checks each element in order and skips the ones that fail with their reason', () => {
    const long = 'L'.repeat(65);
    const result = plan([
      'x',
      { name: '   ', options },
      { name: long, options },
      { name: ' web ', options },
      { name: 'A', options: { format: 'gif' } },
      { name: 'A', options, description: 'd'.repeat(200) },
      { name: 'A', options },
      { name: 'Mine', options, description: '  ' },
    ]);
    expect(result.skipped).toEqual([
      { name: 'Preset 1', reason: "it isn't a preset" },
      { name: 'Preset 2', reason: 'it has no name' },
      { name: `${'L'.repeat(40)}…`, reason: 'its name is longer than 64 characters' },
      { name: 'web', reason: 'a built-in preset already has this name, and built-in presets are never replaced' },
      { name: 'A', reason: '"gif" isn\'t an output format Korvane can write' },
      { name: 'A', reason: 'the file lists this name more than once (the first one is used)' },
    ]);
    expect(result.toAdd).toEqual([{ name: 'A', description: 'd'.repeat(140), options, isBuiltin: false }]);
    expect(result.toReplace).toEqual([{ name: 'Mine', description: 'Custom preset', options, isBuiltin: false }]);
  });

  it.each([
    [0, 0, 0, 'Nothing was imported.'],
    [0, 0, 1, 'Nothing was imported — 1 preset skipped.'],
    [0, 0, 3, 'Nothing was imported — 3 presets skipped.'],
    [1, 0, 0, 'Imported 1 preset: 1 added.'],
    [2, 1, 0, 'Imported 3 presets: 2 added, 1 replaced.'],
    [0, 1, 2, 'Imported 1 preset: 1 replaced. 2 skipped.'],
  ])('reports %i added, %i replaced, %i skipped', (a, r, s, message) => {
    expect(importResultMessage(a, r, s)).toBe(message);
  });

  it.each([
    ['', 'none'],
    [' WEB ', 'builtin'],
    ['Mine', 'custom'],
    ['mine', 'none'],
  ])('finds the clash of %j', (name, clash) => {
    expect(nameClash(name, known)).toBe(clash);
  });
});
