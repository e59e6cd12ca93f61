import { describe, expect, it, vi } from 'vitest';
import { defaultNamingRule } from '../../src/rules/naming';
import { defaultOptions } from '../../src/rules/options';
import { readSavedOutput, useOutputStore } from '../../src/store/output';
import { effectiveDestination, savePlan, saveDialogFilter } from '../../src/views/convert/savePlan';

const jpg = { ...defaultOptions(), format: 'jpg' as const };
const picture = { path: '/photos/photo.jpg', info: { width: 4000, height: 3000 } };
const day = new Date(2026, 2, 5);

describe('the destination', () => {
  it.each([
    ['auto', null, 'ask'],
    ['auto', '/out', 'folder'],
    ['folder', '  ', 'ask'],
    ['folder', '/out', 'folder'],
    ['ask', '/out', 'ask'],
    ['source', null, 'source'],
  ] as const)('%s with default folder %j is %s', (stored, dir, effective) => {
    expect(effectiveDestination(stored, dir)).toBe(effective);
  });
});

describe('the save plan', () => {
  const plan = (over: Partial<Parameters<typeof savePlan>[0]>) =>
    savePlan({ ...picture, options: jpg, naming: defaultNamingRule(), destination: 'source', defaultOutputDir: null, date: day, ...over });

  it('saves next to the original under a number when the name is the original own', () => {
    expect(plan({})).toEqual({ kind: 'path', path: '/photos/photo.jpg', folder: '/photos', fileName: 'photo.jpg', sameAsSource: true });
  });

  it('asks for the folder, and uses the estimate size only when it has one', () => {
    const naming = { ...defaultNamingRule(), mode: 'custom' as const, pattern: '{name}_{width}x{height}_{date}' };
    const resized = { ...jpg, resize: { type: 'width' as const, width: 640 } };
    expect(plan({ destination: 'ask', naming, options: resized })).toEqual({ kind: 'dialog', fileName: 'photo_640x480_2026-03-05.jpg' });
    const estimate = { estimatedSize: 1, estimatedReduction: 1, outputWidth: 641, outputHeight: 481 };
    expect(plan({ destination: 'folder', defaultOutputDir: '/out/', naming, options: resized, estimate })).toMatchObject({
      kind: 'path',
      path: '/out/photo_641x481_2026-03-05.jpg',
      sameAsSource: false,
    });
  });

  it('names the file "{name}" while the rule has a problem, and has no folder for a bare path', () => {
    const naming = { ...defaultNamingRule(), mode: 'custom' as const, pattern: '{name}_{width}/' };
    expect(plan({ naming, destination: 'folder', defaultOutputDir: '/out', options: { ...jpg, format: 'webp' } })).toMatchObject({ fileName: 'photo.webp' });
    expect(savePlan({ path: 'photo.jpg', info: { width: 1920, height: 1080 }, options: jpg, naming: defaultNamingRule(), destination: 'source', defaultOutputDir: null })).toEqual({
      kind: 'dialog',
      fileName: 'photo.jpg',
    });
  });

  it('filters the save dialog by the format', () => {
    expect(saveDialogFilter('jpg')).toEqual({ name: 'JPG', extensions: ['jpg'] });
    expect(saveDialogFilter('webp')).toEqual({ name: 'WEBP', extensions: ['webp'] });
  });
});

describe('the saved output choices', () => {
  it.each([
    [{ destination: 'desktop' }, { destination: 'auto', naming: defaultNamingRule() }],
    [{ destination: 'source', naming: { mode: 'custom', pattern: 'x'.repeat(121), suffix: 5, prefix: 'p_' } }, {
      destination: 'source',
      naming: { ...defaultNamingRule(), mode: 'custom', prefix: 'p_' },
    }],
    [{ destination: 'ask', naming: { mode: 'shout', pattern: 'x'.repeat(120) } }, {
      destination: 'ask',
      naming: { ...defaultNamingRule(), pattern: 'x'.repeat(120) },
    }],
    [null, { destination: 'auto', naming: defaultNamingRule() }],
  ])('reads %j', (saved, want) => {
    expect(readSavedOutput(saved)).toEqual(want);
  });

  it('loads version 1 records and drops other versions', async () => {
    localStorage.setItem('korvane-output', JSON.stringify({ state: { destination: 'folder', naming: { mode: 'suffix', suffix: '_s' } }, version: 1 }));
    await useOutputStore.persist.rehydrate();
    expect(useOutputStore.getState()).toMatchObject({ destination: 'folder', naming: { mode: 'suffix', suffix: '_s', prefix: 'converted_' } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('korvane-output', JSON.stringify({ state: { destination: 'source' }, version: 0 }));
    await useOutputStore.persist.rehydrate();
    expect(useOutputStore.getState().destination).toBe('auto');
    useOutputStore.getState().setNaming({ mode: 'prefix' });
    expect(JSON.parse(localStorage.getItem('korvane-output')!)).toEqual({
      state: { destination: 'auto', naming: { ...defaultNamingRule(), mode: 'prefix' } },
      version: 1,
    });
  });
});
