// Multi-size export from the page: the default ticks, a custom size larger than the source,
// duplicate suffixes, one folder per size, the list kept across a reload, and the reset.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  copyExample,
  endJourney,
  filesIn,
  folder,
  goTo,
  identify,
  original,
  reload,
  shoot,
  startJourney,
  webpinfoOk,
  type Journey,
} from './support';

let j: Journey;
let multi: Locator;
let source: string;

beforeAll(async () => {
  j = await startJourney();
  // Stored upright at 1200×800: the example itself carries a 90° orientation.
  source = copyExample('sunset-field.jpg', folder(j, 'src'));
  execFileSync('exiftool', ['-q', '-n', '-Orientation=1', '-overwrite_original', source]);
  original(j, source);
  multi = await goTo(j.page, 'MULTI-SIZE');
});
afterAll(() => endJourney(j));

const sizeCard = (name: string) => multi.locator('.size-entry', { hasText: name });
const generate = () => multi.getByRole('button', { name: /^Generate \d+ Sizes?$/ });

async function chooseFolders(out: string) {
  await j.host.queueDialogAnswers(source, out);
  await multi.getByRole('button', { name: /^(Select|Change) Source$/ }).click();
  await multi.getByRole('button', { name: /^(Select Output Folder|Change Output)$/ }).click();
  await multi.getByText(out, { exact: true }).waitFor();
}

async function runAndWait() {
  await generate().click();
  await multi.getByText('Generating sizes…').waitFor({ state: 'detached', timeout: 60000 });
}

const widthOf = (path: string) => identify(path)[0].width;

describe('multi-size export', () => {
  it('writes the ticked sizes, never enlarging the source', async () => {
    await multi.getByText('One source → 4 outputs, decoded once.').waitFor();
    const out = folder(j, 'sizes');
    await chooseFolders(out);
    await multi.getByRole('button', { name: 'WebP', exact: true }).click();
    await runAndWait();
    await multi.getByText(/^4 sizes generated — /).waitFor();
    const files = filesIn(out);
    expect(files).toHaveLength(4);
    const byEnding = (ending: string) => join(out, files.find((f) => f.endsWith(`${ending}.webp`))!);
    expect(identify(byEnding('_thumb'))[0]).toMatchObject({ format: 'WEBP', width: 150, height: 150 });
    expect(widthOf(byEnding('_small'))).toBe(300);
    expect(widthOf(byEnding('_medium'))).toBe(600);
    expect(widthOf(byEnding('_large'))).toBe(1200);
    for (const f of files) expect(webpinfoOk(join(out, f))).toBe(true);
    await shoot(j.page, 'multisize-done');

    // A custom size of 2000 wide is saved at the source's 1200.
    await multi.getByRole('button', { name: 'Add Custom' }).click();
    const custom = sizeCard('Custom 1');
    const width = custom.getByRole('textbox', { name: 'Custom 1 width in pixels (leave empty for automatic)' });
    await width.fill('2000');
    await width.blur();
    for (const name of ['Thumbnail (150×150)', 'Small (300w)', 'Medium (600w)', 'Large (1200w)']) {
      await multi.getByRole('checkbox', { name: `Enable ${name}` }).uncheck();
    }
    await multi.getByText('One source → 1 output, decoded once.').waitFor();
    await runAndWait();
    const customFile = filesIn(out).find((f) => f.endsWith('_custom1.webp'))!;
    expect(widthOf(join(out, customFile))).toBe(1200);
    expect(filesIn(out)).toHaveLength(5);
  });

  it('keeps Generate disabled while two sizes share a suffix', async () => {
    await multi.getByRole('checkbox', { name: 'Enable Large (1200w)' }).check();
    const suffix = sizeCard('Custom 1').getByRole('textbox', { name: 'Suffix' });
    await suffix.fill('_LARGE');
    await multi.getByText('Fix the sizes marked in red below before generating.').waitFor();
    expect(await multi.getByText('Another size uses the same suffix — each one needs its own.').count()).toBe(2);
    expect(await generate().isDisabled()).toBe(true);
    await shoot(j.page, 'multisize-duplicates');
    await suffix.fill('_custom1');
    await multi.getByText('Fix the sizes marked in red below before generating.').waitFor({ state: 'detached' });
    expect(await generate().isDisabled()).toBe(false);
  });

  it('puts each size in its own folder', async () => {
    const out = folder(j, 'per-size');
    await chooseFolders(out);
    await multi.getByRole('checkbox', { name: 'Put each size in its own folder' }).check();
    await runAndWait();
    // Each folder is named after its size.
    expect(filesIn(out)).toEqual(['Custom 1/sunset-field_custom1.webp', 'Large (1200w)/sunset-field_large.webp']);
  });

  it('keeps the custom rows across a reload, and resets to the built-ins after asking', async () => {
    await reload(j);
    await goTo(j.page, 'MULTI-SIZE');
    await sizeCard('Custom 1').waitFor();
    await multi.getByRole('button', { name: 'Reset to built-ins' }).click();
    const confirm = j.page.getByRole('alertdialog');
    await confirm.getByText('Reset to the built-in sizes?', { exact: false }).waitFor();
    await shoot(j.page, 'multisize-reset');
    await confirm.getByRole('button', { name: 'Reset' }).click();
    await sizeCard('Custom 1').waitFor({ state: 'detached' });
    await multi.getByText('One source → 4 outputs, decoded once.').waitFor();
    const stored = await j.page.evaluate(() => JSON.parse(localStorage.getItem('korvane-sizes') ?? 'null'));
    expect(stored).toMatchObject({ version: 1, state: { custom: [] } });
    expect(j.opened.violations).toEqual([]);
  });
});
