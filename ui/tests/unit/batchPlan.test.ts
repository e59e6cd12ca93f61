import { describe, expect, it } from 'vitest';
import { defaultNamingRule } from '../../src/rules/naming';
import { defaultOptions } from '../../src/rules/options';
import type { BatchFileItem } from '../../src/store/batch';
import { closedSectionSummary, exampleName, planKey, structureBase } from '../../src/views/batch/batchPlan';

const row = (path: string, status: BatchFileItem['status'] = 'pending'): BatchFileItem => ({ path, name: path, status });
const base = {
  files: [row('/in/a.jpg'), row('/in/sub/b.jpg'), row('/in/c.jpg', 'completed'), row('/in/d.jpg'), row('/in/e.jpg')],
  destination: 'folder' as const,
  outputFolder: '/out',
  naming: defaultNamingRule(),
  onConflict: 'rename' as const,
  keepStructure: true,
  scannedFolders: ['/in'],
  isProcessing: false,
  trashOriginals: false,
};
const options = defaultOptions();

describe('the batch plan key', () => {
  it('joins what the planned names depend on', () => {
    expect(planKey(base, options, null).split('\n')).toEqual([
      '/in/a.jpg|/in/sub/b.jpg|/in/d.jpg',
      '4',
      'folder',
      '/out',
      '{name}',
      'rename',
      '/in',
      expect.stringContaining('"format":"avif"'),
      'ok',
      'idle',
    ]);
  });

  it.each([
    ['the quality', (s: typeof base) => s, { ...options, quality: 60 }, null],
    ['a naming problem', (s: typeof base) => s, options, 'bad'],
    ['a run', (s: typeof base) => ({ ...s, isProcessing: true }), options, null],
    ['the conflict policy', (s: typeof base) => ({ ...s, onConflict: 'skip' as const }), options, null],
  ])('changes with %s', (_, change, opts, problem) => {
    expect(planKey(change(base), opts, problem)).not.toBe(planKey(base, options, null));
  });

  it('does not change with settings that do not change the outputs', () => {
    expect(planKey(base, { ...options, preserveFileDate: true }, null)).toBe(planKey(base, options, null));
  });
});

describe('keeping the folder structure', () => {
  it.each([
    ['files in sub-folders of an added folder', base, '/in'],
    ['files directly in the added folder', { ...base, files: [row('/in/a.jpg'), row('/in/b.jpg')] }, null],
    ['files not from an added folder', { ...base, scannedFolders: [] }, null],
    ['saving next to each original', { ...base, destination: 'source' as const }, null],
  ])('%s', (_, state, want) => {
    expect(structureBase(state)).toBe(want);
  });
});

describe('the example name', () => {
  const day = new Date(2026, 2, 5);
  it.each([
    ['the first file with its size', { path: '/in/a.jpg', info: { width: 4000, height: 2000 } }, 'a.jpg', 'a_4000x2000.avif'],
    ['the first file before its details', { path: '/in/a.jpg' }, 'a.jpg', 'a_1920x1080.avif'],
    ['the example photo', null, 'photo.jpg', 'photo_1920x1080.avif'],
  ])('%s', (_, picture, input, output) => {
    expect(exampleName('{name}_{width}x{height}', options, picture, day)).toEqual({ input, output });
  });

  it('sums up the closed section', () => {
    expect(closedSectionSummary({ ...base, keepStructure: false }, options)).toBe('');
    expect(
      closedSectionSummary({ ...base, naming: { ...defaultNamingRule(), mode: 'suffix', suffix: '_web' }, trashOriginals: true }, { preserveFileDate: true }),
    ).toBe('— Names: original name + "_web" · Folder structure kept · Original dates kept · Originals go to the Trash');
  });
});
