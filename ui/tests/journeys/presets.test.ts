// The Presets view: a new preset saved to settings.json, one applied to the Convert screen,
// export and import of the presets file (the same file, a built-in name, bad options, a
// newer version), and deleting after the confirmation.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  endJourney,
  goTo,
  python,
  settingsJson,
  shoot,
  slide,
  startJourney,
  view,
  type Journey,
} from './support';

let j: Journey;
let presets: Locator;
beforeAll(async () => {
  j = await startJourney();
  presets = await goTo(j.page, 'PRESETS');
});
afterAll(() => endJourney(j));

const card = (name: string) => presets.locator('.preset-card', { has: j.page.locator('.preset-name', { hasText: new RegExp(`^${name}$`) }) });
const saved = () => (settingsJson(j).customPresets as { name: string; description: string; options: Record<string, unknown> }[]) ?? [];

async function importFile(path: string) {
  await j.host.queueDialogAnswers(path);
  await presets.getByRole('button', { name: 'Import presets from a file' }).click();
}

it('saves, applies, exports, imports and deletes presets', async () => {
  await card('Web Optimized').waitFor();
  const convert = await goTo(j.page, 'CONVERT');
  await convert.getByRole('button', { name: /^WebP/ }).click();
  await slide(convert.getByRole('slider', { name: 'QUALITY' }), 65);
  await goTo(j.page, 'PRESETS');

  await presets.getByRole('button', { name: 'Save current settings as a new preset' }).click();
  const dialog = j.page.getByRole('dialog', { name: 'SAVE PRESET' });
  await dialog.getByRole('textbox', { name: 'NAME' }).fill(' thumbnail ');
  await dialog.getByText('A built-in preset already has this name. Pick a different one.').waitFor();
  expect(await dialog.getByRole('button', { name: 'SAVE' }).isDisabled()).toBe(true);
  await dialog.getByRole('textbox', { name: 'NAME' }).fill('Blog pictures');
  await dialog.getByRole('textbox', { name: 'DESCRIPTION' }).fill('WebP 65 for the blog');
  await shoot(j.page, 'presets-new');
  await dialog.getByRole('textbox', { name: 'DESCRIPTION' }).press('Enter');
  await card('Blog pictures').waitFor();
  expect(saved()).toEqual([
    {
      name: 'Blog pictures',
      description: 'WebP 65 for the blog',
      options: expect.objectContaining({ format: 'webp', quality: 65 }),
      isBuiltin: false,
    },
  ]);
  expect(await card('Blog pictures').locator('.badge').allTextContents()).toEqual(['WEBP', 'Q65']);

  await card('PNG Lossless').getByRole('button', { name: 'Apply' }).click();
  await card('PNG Lossless').getByText('Applied!').waitFor();
  await j.page.waitForSelector('section[data-view="convert"]:not([hidden])');
  expect(await view(j.page, 'CONVERT').getByRole('button', { name: /^PNG/ }).getAttribute('aria-pressed')).toBe('true');
  await goTo(j.page, 'PRESETS');

  const file = join(j.host.home, 'my-presets.json');
  await j.host.queueDialogAnswers(file);
  await presets.getByRole('button', { name: 'Export your presets to a file' }).click();
  await presets.getByText(`Exported 1 preset to ${file}`).waitFor();
  const text = readFileSync(file, 'utf8');
  expect(text.endsWith('}\n')).toBe(true);
  expect(JSON.parse(python('import json,sys\nprint(json.dumps(json.load(open(sys.argv[1]))))', file))).toMatchObject({
    app: 'Korvane',
    kind: 'presets',
    version: 1,
    presets: [{ name: 'Blog pictures', description: 'WebP 65 for the blog' }],
  });
  const save = (await j.host.log()).filter((e) => e.name === 'dialog|save').at(-1)!;
  expect(save.args).toMatchObject({ title: 'Export presets', filters: [{ name: 'Korvane presets', extensions: ['json'] }] });
  expect(String(save.args.defaultPath)).toMatch(/^korvane-presets-\d{4}-\d\d-\d\d\.json$/);

  await importFile(file);
  const importing = j.page.getByRole('dialog', { name: 'IMPORT PRESETS' });
  await importing.getByText('1 will replace a preset you already have with the same name').waitFor();
  await shoot(j.page, 'presets-import');
  await importing.getByRole('button', { name: 'Import 1 preset' }).click();
  await presets.getByText('Imported 1 preset: 1 replaced.').waitFor();

  const mixed = join(j.host.home, 'mixed.json');
  writeFileSync(
    mixed,
    JSON.stringify([
      { name: 'web optimized', options: { format: 'jpg' } },
      { name: 'Broken', options: { format: 'webp', quality: 300 } },
      { name: 'Print', description: 'JPEG 95', options: { format: 'jpg', quality: 95 } },
    ]),
  );
  await importFile(mixed);
  await importing.getByText('2 will be skipped').waitFor();
  await importing.getByText('— a built-in preset already has this name, and built-in presets are never replaced.').waitFor();
  await importing.getByText('— the quality must be a whole number from 1 to 100.').waitFor();
  await importing.getByRole('button', { name: 'Import 1 preset' }).click();
  await presets.getByText('Imported 1 preset: 1 added. 2 skipped.').waitFor();
  await presets.getByText('Skipped “Broken”:').waitFor();
  expect(saved().map((p) => p.name).sort()).toEqual(['Blog pictures', 'Print']);

  const newer = join(j.host.home, 'newer.json');
  writeFileSync(newer, JSON.stringify({ app: 'Korvane', kind: 'presets', version: 2, presets: [] }));
  await importFile(newer);
  await presets.getByRole('alert').getByText('This preset file was made by a newer version of Korvane. Update the app, then import it again.').waitFor();
  await shoot(j.page, 'presets-newer');

  await card('Print').getByRole('button', { name: 'Delete preset Print' }).click();
  const confirm = j.page.getByRole('alertdialog', { name: 'Delete preset?' });
  await confirm.getByText('Delete the preset "Print"? This can\'t be undone.').waitFor();
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await card('Print').waitFor({ state: 'detached' });
  expect(saved().map((p) => p.name)).toEqual(['Blog pictures']);
});
