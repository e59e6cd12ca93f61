import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { HOST } from '../../src/bridge/hostNames';
import type { Macro } from '../../src/bridge/types';
import { MacrosView } from '../../src/views/macros/MacrosView';
import { newMacro } from '../../src/views/macros/macroRules';
import { batchSummary, flush, type FakeTransport } from '../support/fakeTransport';
import { mount as mountNode } from '../support/mount';

let host: HTMLElement;

const web: Macro = { ...newMacro(), name: 'Web', isBuiltin: true, filenameSuffix: '_web' };
const mine: Macro = { ...newMacro(), name: 'Mine', filenameSuffix: '_m' };

async function mount(native: FakeTransport, answers: unknown[]) {
  native.on('get_macros', [web, mine]).on(HOST.dialogOpen, () => answers.shift() ?? null);
  host = await mountNode(<MacrosView />);
  await act(flush);
}

const button = (name: string) =>
  [...host.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name)!;
const click = async (name: string) => {
  await act(async () => button(name).click());
  for (let i = 0; i < 4; i++) await act(flush);
};

describe('the Macros screen', () => {
  it('lists macros, with edit and delete only for saved ones', async ({ native }) => {
    await mount(native, []);
    expect([...host.querySelectorAll('.card-title')].map((t) => t.textContent)).toEqual(['Web', 'Mine']);
    expect(button('Edit Web')).toBeUndefined();
    expect(button('Edit Mine')).toBeDefined();
    expect(button('Run Web on a folder').title).toBe('Run on every image in a folder');
  });

  it('runs one picked file through run_macro whatever its extension', async ({ native }) => {
    native.on('run_macro', () => Promise.reject('Unsupported input format: txt'));
    await mount(native, [['/in/notes.txt']]);
    await click('Run');
    expect(native.callsOf('run_macro').map((c) => c.args)).toEqual([{ name: 'Web', inputPath: '/in/notes.txt' }]);
    expect(native.callsOf(HOST.dialogOpen)[0].args).toMatchObject({ title: 'Select one or more images for "Web"', multiple: true });
    expect(host.querySelector('[role="alert"]')!.textContent).toContain("This file format isn't supported as an input.");
  });

  it('runs several picked files as a batch of the pictures among them, then says what was left out', async ({ native }) => {
    native.on('convert_batch', batchSummary());
    await mount(native, [['/in/a.jpg', '/in/b.PNG', '/in/c.txt']]);
    await click('Run');
    expect(native.callsOf('convert_batch')[0].args.request).toMatchObject({ inputPaths: ['/in/a.jpg', '/in/b.PNG'], filenamePattern: '{name}_web' });
    expect(host.textContent).toContain("1 file that isn't a supported image was skipped.");

    native.calls.length = 0;
    await mount(native, [['/in/c.txt', '/in/d.pdf']]);
    await click('Run');
    expect(native.callsOf('convert_batch')).toHaveLength(0);
    expect(host.textContent).toContain('None of those files are images Korvane can convert.');
  });

  it('tells what a folder without pictures held', async ({ native }) => {
    native.on('scan_folder', { baseDir: '/in/empty', files: [], unsupported: 2 });
    await mount(native, ['/in/empty']);
    await click('Run Web on a folder');
    expect(native.callsOf(HOST.dialogOpen)[0].args).toMatchObject({ title: 'Select a folder for "Web"', directory: true });
    expect(native.callsOf('scan_folder')[0].args).toEqual({ path: '/in/empty', recursive: false });
    expect(host.textContent).toContain(
      'No images were found in “empty”. 2 files that aren\'t supported images were skipped. Tick “Include subfolders” to look inside its subfolders too.',
    );
  });
});
