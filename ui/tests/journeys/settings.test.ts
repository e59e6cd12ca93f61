// The settings dialog: the dark theme across a reload, default format and quality that an
// untouched Convert screen follows, the default folder, the reset that keeps presets, and the
// licences.
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  endJourney,
  folder,
  goTo,
  reload,
  settingsJson,
  shoot,
  slide,
  startJourney,
  view,
  type Journey,
} from './support';

let j: Journey;
beforeAll(async () => {
  j = await startJourney();
});
afterAll(() => endJourney(j));

const dialog = () => j.page.getByRole('dialog', { name: 'SETTINGS' });
async function openSettings(tab: string) {
  await j.page.getByRole('button', { name: 'Open settings' }).click();
  await dialog().getByRole('tab', { name: tab }).click();
}
const close = () => dialog().getByRole('button', { name: 'Close settings' }).click();

it('keeps the settings the user changes and resets them on request', async () => {
  await openSettings('GENERAL');
  await dialog().getByRole('button', { name: 'DARK' }).click();
  await j.page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  await dialog().getByText('Not available on this system').waitFor();
  await close();
  await reload(j);
  expect(await j.page.evaluate(() => document.documentElement.className)).toBe('dark');
  expect(settingsJson(j).theme).toBe('dark');
  // Back to following the system, so the screenshots can show both themes.
  await openSettings('GENERAL');
  await dialog().getByRole('button', { name: 'SYSTEM' }).click();
  await dialog().getByRole('tab', { name: 'DEFAULTS' }).click();
  await dialog().getByRole('button', { name: 'WebP', exact: true }).click();
  await dialog().getByText('Saved. The default format is now WebP.').waitFor();
  const quality = dialog().getByRole('slider', { name: 'Default quality' });
  await slide(quality, 60);
  await quality.dispatchEvent('pointerup');
  await dialog().getByText('Saved. The default quality is now 60%.').waitFor();
  expect(settingsJson(j).defaultOptions).toMatchObject({ format: 'webp', quality: 60 });
  await dialog().getByText('The settings on the Convert screen are the same as these defaults.').waitFor();
  await shoot(j.page, 'settings-defaults');

  await dialog().getByRole('tab', { name: 'OUTPUT' }).click();
  const out = folder(j, 'converted');
  await j.host.queueDialogAnswers(out);
  await dialog().getByRole('button', { name: 'Choose default output folder' }).click();
  await dialog().getByRole('button', { name: 'Clear default output folder' }).waitFor();
  expect(await dialog().getByRole('textbox', { name: 'Default output folder path' }).inputValue()).toBe(out);
  expect(settingsJson(j).defaultOutputDir).toBe(out);
  await close();

  const convert = view(j.page, 'CONVERT');
  expect(await convert.getByRole('button', { name: /^WebP/ }).getAttribute('aria-pressed')).toBe('true');
  expect(await convert.locator('.options-slider .badge').first().textContent()).toBe('60%');
  expect(await convert.getByRole('radio', { name: 'My default folder' }).isChecked()).toBe(true);

  const presets = await goTo(j.page, 'PRESETS');
  await presets.getByRole('button', { name: 'Save current settings as a new preset' }).click();
  await j.page.getByRole('dialog', { name: 'SAVE PRESET' }).getByRole('textbox', { name: 'NAME' }).fill('Keep me');
  await j.page.getByRole('dialog', { name: 'SAVE PRESET' }).getByRole('button', { name: 'SAVE' }).click();
  await presets.getByText('1 saved').waitFor();

  await openSettings('OUTPUT');
  await dialog().getByRole('button', { name: 'RESET TO DEFAULTS' }).click();
  await j.page.getByRole('alertdialog', { name: 'Reset settings?' }).getByRole('button', { name: 'Reset' }).click();
  await dialog().getByText('Defaults restored. Your presets and macros were kept.').waitFor();
  const reset = settingsJson(j);
  expect(reset).toMatchObject({ theme: 'system', defaultOptions: { format: 'avif', quality: 80 }, customPresets: [{ name: 'Keep me' }] });
  expect('defaultOutputDir' in reset && reset.defaultOutputDir !== null).toBe(false);
  await shoot(j.page, 'settings-reset');

  await dialog().getByRole('tab', { name: 'ABOUT' }).click();
  await dialog().getByRole('button', { name: 'OPEN-SOURCE LICENCES' }).click();
  const licences = j.page.getByRole('dialog', { name: 'Open-source licences' });
  await licences.locator('.licences-text').waitFor();
  expect((await licences.locator('.licences-text').textContent())!.length).toBeGreaterThan(1000);
  await shoot(j.page, 'settings-licences');
  await licences.getByRole('button', { name: 'Close the licences' }).click();
  await dialog().getByRole('tab', { name: 'ABOUT', selected: true }).waitFor();
});
