// Macros from the page: a new macro saved to settings.json, runs on one picture, on several
// files and on a folder (paused, resumed, cancelled), the built-in name check, and deleting.
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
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
  settingsJson,
  shoot,
  startJourney,
  type Journey,
} from './support';

let j: Journey;
let macros: Locator;
let out: string;
let sunset: string;

beforeAll(async () => {
  j = await startJourney();
  macros = await goTo(j.page, 'MACROS');
  out = folder(j, 'macro-out');
  sunset = original(j, copyExample('sunset-field.jpg', folder(j, 'photos')));
});
afterAll(() => endJourney(j));

const card = (name: string) => macros.locator('.card', { has: j.page.locator('.card-title', { hasText: new RegExp(`^${name}$`) }) });
const editor = () => j.page.getByRole('dialog');

async function newMacro(name: string, setUp: () => Promise<void>) {
  await macros.getByRole('button', { name: 'New Macro' }).click();
  await editor().getByRole('heading', { name: 'New Macro' }).waitFor();
  await editor().getByRole('textbox', { name: 'Name', exact: true }).fill(name);
  await setUp();
  await editor().getByRole('button', { name: 'Save Macro' }).click();
  await editor().waitFor({ state: 'detached' });
  await card(name).waitFor();
}

describe('macros', () => {
  it('saves a new macro to settings.json and keeps a built-in name in other case from being saved', async () => {
    await newMacro('Web 800', async () => {
      const e = editor();
      await e.getByRole('textbox', { name: 'Description' }).fill('WebP, 800 wide');
      await e.getByRole('button', { name: /^WebP/ }).click();
      await e.getByRole('combobox', { name: 'RESIZE' }).selectOption('width');
      const width = e.getByRole('textbox', { name: 'Width in pixels' });
      await width.fill('800');
      await width.blur();
      await e.getByRole('textbox', { name: 'Filename suffix' }).fill('_web');
      await j.host.queueDialogAnswers(out);
      await e.getByRole('button', { name: 'Browse' }).click();
      await e.getByText(out).waitFor();
      await shoot(j.page, 'macros-editor');
    });
    const saved = (settingsJson(j).customMacros as Record<string, unknown>[]).find((m) => m.name === 'Web 800');
    expect(saved).toMatchObject({
      name: 'Web 800',
      description: 'WebP, 800 wide',
      outputDir: out,
      filenameSuffix: '_web',
      options: { format: 'webp', resize: { type: 'width', width: 800 } },
    });
    expect(await card('Web 800').locator('.chip').allTextContents()).toEqual(['WEBP', 'Q80', '_web']);

    await macros.getByRole('button', { name: 'New Macro' }).click();
    await editor().getByRole('textbox', { name: 'Name', exact: true }).fill('  web 1920 ');
    await editor().getByText('A built-in macro already has this name. Pick a different one.').waitFor();
    expect(await editor().getByRole('button', { name: 'Save Macro' }).isDisabled()).toBe(true);
    await editor().getByRole('textbox', { name: 'Filename suffix' }).fill('_{width}');
    await editor().getByText("Can't contain { or }.").waitFor();
    await shoot(j.page, 'macros-clash');
    await editor().getByRole('button', { name: 'Close editor' }).click();
    await editor().waitFor({ state: 'detached' });
  });

  it('runs on one picture through run_macro', async () => {
    await j.host.queueDialogAnswers([sunset]);
    await card('Web 800').getByRole('button', { name: 'Run', exact: true }).click();
    const target = join(out, 'sunset-field_web.webp');
    await macros.getByText(`Saved to ${target}`).waitFor({ timeout: 30000 });
    expect(identify(target)[0]).toMatchObject({ format: 'WEBP', width: 800 });
    expect(filesIn(out)).toEqual(['sunset-field_web.webp']);
    await macros.getByRole('button', { name: 'Open folder' }).waitFor();
    await shoot(j.page, 'macros-single');
  });

  it('runs on several files as a batch, leaving out the one that is no picture', async () => {
    const picked = folder(j, 'picked');
    const files = [
      copyExample('meadow.webp', picked),
      copyExample('badge.png', picked),
      join(picked, 'notes.txt'),
    ];
    writeFileSync(files[2], 'not a picture');
    await j.host.queueDialogAnswers(files);
    await card('Web 800').getByRole('button', { name: 'Run', exact: true }).click();
    await macros.locator('.summary-card').waitFor({ timeout: 30000 });
    await macros.getByText("1 file that isn't a supported image was skipped.").waitFor();
    expect(await macros.locator('.summary-figure', { hasText: 'Converted' }).textContent()).toBe('Converted2');
    expect(filesIn(out)).toEqual(['badge_web.webp', 'meadow_web.webp', 'sunset-field_web.webp']);
    expect(identify(join(out, 'meadow_web.webp'))[0]).toMatchObject({ width: 800 });
    // badge.png is 512 wide and is not enlarged.
    expect(identify(join(out, 'badge_web.webp'))[0]).toMatchObject({ width: 512 });
    const history = await j.page.evaluate(() => JSON.parse(localStorage.getItem('korvane-history') ?? '{}'));
    expect(history.state.entries[0]).toMatchObject({ tool: 'macro', type: 'batch', inputName: 'Web 800: picked (2 files)', outputPath: out });
    await shoot(j.page, 'macros-batch');
  });

  it('runs on a folder, paused, resumed and cancelled', async () => {
    // Paused as soon as it starts, the run waits, however quickly each picture is made.
    const many = folder(j, 'many');
    for (let i = 0; i < 96; i++) copyExample('sunset-field.jpg', many, `p${String(i).padStart(2, '0')}.jpg`);
    await j.host.queueDialogAnswers(many);
    const logged = (await j.host.log()).length;
    await card('Web 1920').getByRole('button', { name: 'Run Web 1920 on a folder' }).click();
    const panel = macros.locator('.run-progress');
    await panel.waitFor();
    await panel.getByText(/Running “Web 1920” on 96 files/).waitFor();
    await panel.getByRole('button', { name: 'Pause' }).click();
    await panel.getByText(/Paused at/).waitFor({ timeout: 30000 });
    await shoot(j.page, 'macros-paused');
    await panel.getByRole('button', { name: 'Resume' }).click();
    await panel.getByRole('button', { name: 'Cancel the running macro' }).click();
    await panel.waitFor({ state: 'detached', timeout: 60000 });
    const asked = (await j.host.log()).slice(logged).filter((e) => /^(pause|resume|cancel)_conversion$/.test(e.name) && e.ok);
    expect(asked.map((e) => e.name)).toEqual(['pause_conversion', 'resume_conversion', 'cancel_conversion']);
    await macros.getByText('Cancelled.').or(macros.locator('.summary-card', { hasText: 'Stopped early' })).first().waitFor();
    const written = filesIn(many).filter((f) => f.endsWith('_web.avif'));
    expect(written.length).toBeLessThan(96);
    expect(filesIn(many).filter((f) => !f.endsWith('.jpg') && !f.endsWith('_web.avif'))).toEqual([]);
    expect(filesIn(many).filter((f) => f.endsWith('.jpg'))).toHaveLength(96);
  });

  it('deletes a saved macro after asking', async () => {
    await card('Web 800').getByRole('button', { name: 'Delete Web 800' }).click();
    const confirm = j.page.getByRole('alertdialog');
    await confirm.getByText('Delete "Web 800"? This can\'t be undone (built-ins are not affected).').waitFor();
    await shoot(j.page, 'macros-delete');
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await card('Web 800').waitFor({ state: 'detached' });
    expect((settingsJson(j).customMacros as { name: string }[]).map((m) => m.name)).not.toContain('Web 800');
    expect(await card('Web 1920').getByRole('button', { name: 'Delete Web 1920' }).count()).toBe(0);
    expect(j.opened.violations).toEqual([]);
  });
});
