// Compact mode on the development host: the window asked to shrink to 420 × 620 and back, and
// a picture opened, converted and saved from the compact converter alone.
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { temporariesIn } from './converting';
import { copyExample, digest, endJourney, filesIn, folder, identify, shoot, startJourney, type Journey } from './support';

let j: Journey;
beforeAll(async () => {
  j = await startJourney();
});
afterAll(() => endJourney(j));

const windowCalls = async () =>
  (await j.host.log()).filter((e) => e.kind === 'host' && e.name.startsWith('window|')).map((e) => [e.name.slice(7), e.args]);

it('converts and saves one picture at 420 × 620, then returns to the full window', async () => {
  const photos = folder(j, 'photos');
  const meadow = copyExample('meadow.webp', photos);
  const sum = digest(meadow);

  await j.page.getByRole('button', { name: 'Compact mode — shrink to a small window with just the converter' }).click();
  const panel = j.page.getByRole('main', { name: 'Compact converter' });
  await panel.waitFor();
  await j.page.setViewportSize({ width: 420, height: 620 });
  await expect.poll(windowCalls).toEqual([
    ['is_maximized', {}],
    ['set_min_size', { width: 340, height: 480 }],
    ['set_size', { width: 420, height: 620 }],
  ]);
  expect(await j.page.locator('nav[aria-label="Main"]').isVisible()).toBe(false);

  await j.host.queueDialogAnswers([meadow]);
  await panel.getByRole('button', { name: 'Browse…' }).click();
  await panel.getByText('900×600 · 32.94 KB · WEBP').waitFor();
  await panel.getByRole('button', { name: 'JPEG' }).click();
  expect(await panel.getByRole('button', { name: 'JPEG' }).getAttribute('aria-pressed')).toBe('true');
  await panel.getByText('You choose where to save when you press the button.').waitFor();
  const target = join(folder(j, 'small'), 'meadow.jpg');
  await j.host.queueDialogAnswers(target);
  await panel.getByRole('button', { name: 'Blorp & Save' }).click();
  await panel.getByText('Saved as meadow.jpg.').waitFor({ timeout: 30000 });
  expect(identify(target)).toEqual([{ format: 'JPEG', width: 900, height: 600 }]);
  expect(filesIn(join(j.host.home, 'Pictures', 'small'))).toEqual(['meadow.jpg']);
  await shoot(j.page, 'compact-saved');

  await j.page.getByRole('button', { name: 'Leave compact mode and show the full window' }).click();
  await j.page.locator('nav[aria-label="Main"]').waitFor();
  // The browser's screen may be smaller than the full window, which is then centred as well.
  await expect.poll(async () => (await windowCalls()).slice(3, 6)).toEqual([
    ['is_maximized', {}],
    ['set_min_size', { width: 1000, height: 700 }],
    ['set_size', { width: 1400, height: 900 }],
  ]);
  expect((await windowCalls()).slice(6).every(([name]) => name === 'center')).toBe(true);
  expect(digest(meadow)).toBe(sum);
  expect(temporariesIn(join(j.host.home, 'Pictures'))).toEqual([]);
});
